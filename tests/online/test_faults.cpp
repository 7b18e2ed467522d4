// Bad answers end to end: the real program plays through a misbehaving
// server standing in front of the real backend. Each fault hits the first
// answers of every endpoint the game calls; the game must play on, never
// take over a broken record, and end with the backend holding the device's
// progress.
#include "tests/online/online_fixture.h"
#include "tests/online/scripted_server.h"

namespace online_test {
namespace {

struct Fault {
  const char* name;
  ScriptedServer::Rule rule;
  // The queue stops a stalled transfer after 20 s of the engine's clock;
  // the direct senders (name, server time) wait for their answer as long as
  // it takes, so a hang is only put before the queue's endpoints.
  bool queueOnly = false;
};

class FaultTest : public OnlineTest, public ::testing::WithParamInterface<int> {};

const std::vector<Fault>& Faults() {
  static const std::vector<Fault> faults = {
      {"Error500", ScriptedServer::Reply(500, R"({"errors":["Internal error"]})")},
      {"GarbageWith200", ScriptedServer::Reply(200, "<html>gateway says hello</html>", "text/html")},
      {"TruncatedJson", ScriptedServer::Reply(200, R"({"CurrentLevel":57,"Coins":)")},
      {"FiveMegabytes", ScriptedServer::HugeBody(5 * 1024 * 1024)},
      {"HangsForAMinute", ScriptedServer::Hang(60), true},
      {"ClosedMidBody", ScriptedServer::CutMidBody(R"({"CurrentLevel":57,)", 4096)},
  };
  return faults;
}

TEST_P(FaultTest, GamePlaysOnAndTheBackendEndsWithTheDevicesProgress) {
  const Fault& fault = Faults()[static_cast<size_t>(GetParam())];
  StartServer();
  ScriptedServer faulty;
  faulty.SetUpstream(BackendUrl());
  for (const char* path : {"/player/me", "/player/get-progress", "/player/set-progress"})
    faulty.On(path, faulty.FailTimes(2, fault.rule));
  if (!fault.queueOnly)
    for (const char* path : {"/player/update", "/session/timestamp"}) faulty.On(path, faulty.FailTimes(2, fault.rule));

  GameOptions game;
  game.backendUrl = faulty.Url();
  GameRun run = RunGame(scripts::Tutorial() + "wait-until pref IsSynchronized 1 60\n" + scripts::SolveLevel(1) +
                            scripts::SolveLevel(2) + scripts::SettleAndQuit(60),
                        120, game);
  ASSERT_EQ(run.status, 0) << fault.name << "\n" << run.output;
  EXPECT_EQ(PrefInt("current_level"), 3) << fault.name;
  EXPECT_EQ(ServerValue("SELECT current_level FROM progress"), "3") << fault.name;
  EXPECT_EQ(ServerValue("SELECT coins FROM progress"), *Pref("current_coins_amount")) << fault.name;
  EXPECT_GE(faulty.Count("/player/get-progress"), 3) << fault.name;
  EXPECT_EQ(SecretsOutsideTheStore(run.output), std::vector<std::string>{}) << fault.name;
}

INSTANTIATE_TEST_SUITE_P(Answers, FaultTest, ::testing::Range(0, 6), [](const ::testing::TestParamInfo<int>& info) {
  return std::string(Faults()[static_cast<size_t>(info.param)].name);
});

class RefusedTokenTest : public OnlineTest {};

// The backend refuses the token on every upload for a while: each refusal of
// the token in use asks for one new exchange, a handful in the run at most,
// and the upload goes through once the backend takes the token again.
TEST_F(RefusedTokenTest, LeadsToANewExchangeNotALoop) {
  StartServer();
  ScriptedServer faulty;
  faulty.SetUpstream(BackendUrl());
  faulty.On("/player/set-progress", faulty.FailTimes(6, ScriptedServer::Reply(401, R"({"errors":["Unauthorized"]})")));

  GameOptions game;
  game.backendUrl = faulty.Url();
  GameRun run = RunGame(scripts::Tutorial() + "wait-until pref IsSynchronized 1 60\n" + scripts::SolveLevel(1) +
                            scripts::SettleAndQuit(60),
                        120, game);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("The backend refused the token"), std::string::npos) << run.output;
  const int exchanges = faulty.Count("/auth/token");
  EXPECT_GE(exchanges, 2);
  EXPECT_LE(exchanges, 4);  // the first and at most three after refusals
  EXPECT_GT(faulty.Count("/player/set-progress"), 6);
  EXPECT_EQ(ServerValue("SELECT current_level FROM progress"), "2");
  EXPECT_EQ(ServerValue("SELECT coins FROM progress"), *Pref("current_coins_amount"));
  EXPECT_EQ(SecretsOutsideTheStore(run.output), std::vector<std::string>{});
}

}  // namespace
}  // namespace online_test
