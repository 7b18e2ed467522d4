// Achievements end to end: the real program against a real pictora-server,
// reading the game's preference file and the server's database.
#include <httplib.h>

#include <chrono>
#include <thread>

#include "tests/online/online_fixture.h"
#include "tests/online/scripted_server.h"

namespace online_test {
namespace {

class AchievementsOnlineTest : public OnlineTest {
 protected:
  // The server with easy targets for levels passed (1, 2, 3) and coin prizes.
  void StartServerWithEasyLevels() {
    const auto config = root() / "config.json";
    WriteFile(config, R"({"achievements":[{"id":4,"targets":[1,2,3],"benefits":[30,40,50],)"
                      R"("benefitTypes":["COINS","COINS","COINS"]}]})");
    ServerOptions options;
    options.extraArgs = {"--config", config.string()};
    StartServer(options);
  }
  // Signs in, then reports one solved level to the backend as another
  // client of the same player would: stage 1 of achievement 4 is reached.
  void SignInWithStageOneReached() {
    SetPrefs({}, {{"TutorialSteps", 4}, {"current_level", 12}, {"current_coins_amount", 100}});
    GameRun signIn = RunGame("wait-until pref ExpiresIn 900 30\nquit\n");
    ASSERT_EQ(signIn.status, 0) << signIn.output;
    ASSERT_EQ(
        PostJournal(R"([{"id":4,"value":1,"operationId":"6f1c2d3e-4a5b-4c6d-8e7f-001122334455","isSuccess":false}])"),
        200);
  }
  // Polls `holds` for up to `seconds` of real time.
  template <class F>
  static bool Eventually(F holds, double seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!holds()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // Posts a journal to the backend as another client of the same player.
  int PostJournal(const std::string& body) {
    httplib::Client client("127.0.0.1", ServerPort());
    httplib::Headers headers = {{"Authorization", "Bearer " + Secret("BackToken").value_or("")}};
    auto answer = client.Post("/pictoraQuest/achievement/set", headers, body, "application/json");
    return answer ? answer->status : 0;
  }
};

// A script with ROW standing for the path of achievement 4's row.
std::string WithRow(std::string script) {
  const std::string row = "Canvas/Windows/Achievements/Card/List/Content/Achievement4";
  for (auto at = script.find("ROW"); at != std::string::npos; at = script.find("ROW", at + row.size()))
    script.replace(at, 3, row);
  return script;
}

TEST_F(AchievementsOnlineTest, AReachedStageShowsItsClaimAndTwoQuickTapsPayOnce) {
  StartServerWithEasyLevels();
  SignInWithStageOneReached();

  GameRun run = RunGame(WithRow(R"(wait-until active Canvas/Lobby/Buttons/AchievementsButton/Marker 30
tap Canvas/Lobby/Buttons/AchievementsButton
wait-until active ROW/BtnGet 20
wait 1
expect-inactive ROW/Stages
tap ROW/BtnGet
tap ROW/BtnGet
wait-until inactive ROW/BtnGet 20
wait 2.5
expect-active ROW/Stages
expect-inactive Canvas/Lobby/Buttons/AchievementsButton/Marker
quit
)"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ServerValue("SELECT count(*) FROM achievement_claims WHERE achievement_id = 4"), "1");
  EXPECT_EQ(ServerValue("SELECT claimed_stage FROM achievements WHERE achievement_id = 4"), "1");
  EXPECT_EQ(PrefInt("current_coins_amount"), 130);                               // the first stage's prize, once
  EXPECT_EQ(run.output.find("claim refused"), std::string::npos) << run.output;  // no second claim went out
  EXPECT_FALSE(Pref("AchievementClaimPending"));
}

TEST_F(AchievementsOnlineTest, AClaimGrantedJustBeforeTheGameWasKilledIsPaidOnceAtTheNextStart) {
  StartServerWithEasyLevels();
  SignInWithStageOneReached();
  // The claim reaches the backend, which grants it; its answer never comes.
  ScriptedServer faults;
  faults.SetUpstream(BackendUrl());
  const int port = ServerPort();
  faults.On("/pictoraQuest/achievement/claim-benefit",
            [port](const httplib::Request& request, httplib::Response& response, const std::atomic<bool>& stopping) {
              httplib::Client backend("127.0.0.1", port);
              backend.Post(request.path, {{"Authorization", request.get_header_value("Authorization")}}, request.body,
                           request.get_header_value("Content-Type"));
              while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
              response.status = 503;
            });
  GameOptions viaFaults;
  viaFaults.backendUrl = faults.Url();
  StartGame(WithRow(R"(wait-until active Canvas/Lobby/Buttons/AchievementsButton/Marker 30
tap Canvas/Lobby/Buttons/AchievementsButton
wait-until active ROW/BtnGet 30
wait 1
tap ROW/BtnGet
wait-until pref NeverSet 1 60
)"),
            viaFaults);
  ASSERT_TRUE(Eventually([&] { return ServerValue("SELECT count(*) FROM achievement_claims") == "1"; }))
      << WaitGame(1).output;
  ASSERT_TRUE(Pref("AchievementClaimPending"));
  KillGame();
  WaitGame(1);
  EXPECT_EQ(PrefInt("current_coins_amount"), 100);

  GameRun restart = RunGame("wait-until pref current_coins_amount 130 30\nframes 60\nquit\n");
  ASSERT_EQ(restart.status, 0) << restart.output;
  EXPECT_EQ(PrefInt("current_coins_amount"), 130);
  EXPECT_FALSE(Pref("AchievementClaimPending"));
  EXPECT_EQ(ServerValue("SELECT count(*) FROM achievement_claims"), "1");
}

}  // namespace
}  // namespace online_test
