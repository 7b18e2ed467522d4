// Online play end to end: the real program, headless and scripted, against
// a real pictora-server; both stores are compared afterwards.
#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>

#include "tests/online/online_fixture.h"
#include "tests/online/scripted_server.h"

namespace online_test {
namespace {

using nlohmann::json;

class OnlinePlayTest : public OnlineTest {
 protected:
  // A fresh install through both lessons and levels 1 to `last`.
  static std::string PlayTo(int last) {
    std::string script = scripts::Tutorial();
    for (int level = 1; level <= last; ++level) script += scripts::SolveLevel(level);
    return script;
  }

  std::string ServerProgress(const std::string& column) { return ServerValue("SELECT " + column + " FROM progress"); }

  void ExpectServerHoldsDeviceProgress() {
    EXPECT_EQ(ServerProgress("current_level"), Pref("current_level").value_or("-1"));
    EXPECT_EQ(ServerProgress("coins"), Pref("current_coins_amount").value_or("?"));
    EXPECT_EQ(ServerProgress("reveal_hints"), std::to_string(PrefInt("FREE_HINT_REVEAL")));
    EXPECT_EQ(ServerProgress("remove_hints"), std::to_string(PrefInt("FREE_HINT_REMOVE")));
  }
};

TEST_F(OnlinePlayTest, FreshInstallSignsInPlaysAndTheServerHoldsWhatTheDeviceHolds) {
  StartServer();
  GameRun run = RunGame(PlayTo(3) + scripts::SettleAndQuit());
  ASSERT_EQ(run.status, 0) << run.output;

  EXPECT_EQ(PrefInt("current_level"), 4);
  EXPECT_EQ(PrefInt("IsSynchronized"), 1);
  ExpectServerHoldsDeviceProgress();
  const std::string name = Pref("SaveLocalPlayerName").value_or("");
  EXPECT_TRUE(std::regex_match(name, std::regex("PLAYER[0-9]{6}"))) << name;
  EXPECT_EQ(ServerValue("SELECT name FROM players"), name);
  EXPECT_EQ(PrefInt("GlobalDataIsChanged"), 0);

  // The first session is finished by the next start and uploaded then.
  auto firstRun = json::parse(Pref("SessionsJson").value_or("{}"));
  ASSERT_EQ(firstRun["AllSessionsInfo"].size(), 1u);
  GameRun second = RunGame(scripts::SettleAndQuit());
  ASSERT_EQ(second.status, 0) << second.output;
  auto rows = ServerQuery("SELECT session_id, record FROM sessions");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "1");
  auto stored = json::parse(rows[0][1]);
  EXPECT_EQ(stored["completedLevels"], json::parse("[-1,0,1,2,3]"));  // the lessons count as levels of play
  EXPECT_EQ(stored["language"], "English");
  EXPECT_EQ(stored["clientVersion"], 100);
  EXPECT_EQ(stored["balance"], firstRun["AllSessionsInfo"][0]["balance"]);
  auto left = json::parse(Pref("SessionsJson").value_or("{}"));
  ASSERT_EQ(left["AllSessionsInfo"].size(), 1u);
  EXPECT_EQ(left["AllSessionsInfo"][0]["id"], 2);
}

TEST_F(OnlinePlayTest, ReinstallTakesOverTheServersProgressAndAFurtherDeviceKeepsItsOwn) {
  StartServer();
  ASSERT_EQ(RunGame(PlayTo(3) + scripts::SettleAndQuit()).status, 0);
  // Free hints saved up on the device go up with the next start.
  SetPrefs({}, {{"FREE_HINT_REVEAL", 3}, {"FREE_HINT_REMOVE", 2}, {"DataIsNeedToSend", 1}});
  ASSERT_EQ(RunGame(scripts::SettleAndQuit()).status, 0);
  ASSERT_EQ(ServerProgress("reveal_hints"), "3");
  const std::string coins = *Pref("current_coins_amount");

  // The preference file is gone, the identity stays: the server's copy wins.
  DeletePrefFile();
  GameRun reinstall = RunGame("wait-until active Canvas/Lobby 30\n" + scripts::SettleAndQuit());
  ASSERT_EQ(reinstall.status, 0) << reinstall.output;
  EXPECT_EQ(PrefInt("current_level"), 4);
  EXPECT_EQ(*Pref("current_coins_amount"), coins);
  EXPECT_EQ(PrefInt("TutorialSteps"), 4);
  EXPECT_EQ(PrefInt("FREE_HINT_REVEAL"), 3);
  EXPECT_EQ(PrefInt("FREE_HINT_REMOVE"), 2);
  EXPECT_EQ(ServerValue("SELECT count(*) FROM players"), "1");

  // A device further on than the server keeps its level and uploads it.
  SetPrefs({}, {{"IsSynchronized", 0}, {"current_level", 9}, {"current_coins_amount", 333}});
  GameRun ahead = RunGame(scripts::SettleAndQuit());
  ASSERT_EQ(ahead.status, 0) << ahead.output;
  EXPECT_EQ(PrefInt("current_level"), 9);
  EXPECT_EQ(PrefInt("current_coins_amount"), 333);
  ExpectServerHoldsDeviceProgress();
}

TEST_F(OnlinePlayTest, OfflineStartUploadsOnceTheServerComesAndAKilledServerLosesNothing) {
  ServerPort();  // reserved; nothing listens yet
  StartGame(PlayTo(2) + "wait-until pref IsSynchronized 1 60\n" + scripts::SolveLevel(3) + scripts::SettleAndQuit(60));
  ASSERT_TRUE(Eventually([&] { return PrefInt("current_level") == 3; }, 60)) << WaitGame(1).output;
  EXPECT_EQ(PrefInt("IsSynchronized"), 0);

  StartServer();
  const auto serverUp = std::chrono::steady_clock::now();
  ASSERT_TRUE(Eventually([&] { return ServerRunning() && ServerValue("SELECT count(*) FROM progress") == "1"; }, 30));
  EXPECT_LT(std::chrono::steady_clock::now() - serverUp, std::chrono::seconds(10));

  // Level 3's upload goes to a server that has stopped answering, and the
  // server is killed with it in hand.
  ASSERT_TRUE(Eventually([&] { return PrefInt("IsSynchronized") == 1; }, 60)) << WaitGame(1).output;
  FreezeServer();
  ASSERT_TRUE(Eventually([&] { return PrefInt("current_level") == 4; }, 60)) << WaitGame(1).output;
  ASSERT_TRUE(Eventually([&] { return ServerHoldsUnreadRequest(); }, 30)) << WaitGame(1).output;
  KillServer();
  RestartServer();
  GameRun run = WaitGame(90);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(PrefInt("current_level"), 4);
  ExpectServerHoldsDeviceProgress();
}

TEST_F(OnlinePlayTest, AGameKilledWithItsUploadInFlightSendsItAtTheNextStart) {
  StartServer();
  ScriptedServer front;
  front.SetUpstream(BackendUrl());
  // Earlier uploads are answered at once; the one of level 2 hangs.
  const auto hang = ScriptedServer::Hang(90);
  front.On("/player/set-progress",
           [hang](const httplib::Request& request, httplib::Response& response, const std::atomic<bool>& stopping) {
             if (request.body.find("\"CurrentLevel\":2,") != std::string::npos)
               hang(request, response, stopping);
             else
               ScriptedServer::Reply(200, "{}")(request, response, stopping);
           });
  GameOptions game;
  game.backendUrl = front.Url();
  StartGame(PlayTo(1) + "wait-real 60\nquit\n", game);
  ASSERT_TRUE(Eventually(
      [&] { return front.Last("/player/set-progress").body.find("\"CurrentLevel\":2,") != std::string::npos; }, 60))
      << WaitGame(1).output;
  KillGame();
  EXPECT_EQ(PrefInt("current_level"), 2);
  EXPECT_EQ(PrefInt("DataIsNeedToSend"), 1);

  front.Clear("/player/set-progress");
  GameRun next = RunGame(scripts::SettleAndQuit(), 90, game);
  ASSERT_EQ(next.status, 0) << next.output;
  EXPECT_EQ(ServerProgress("current_level"), "2");
  ExpectServerHoldsDeviceProgress();
}

TEST_F(OnlinePlayTest, ShortTokenLifetimeIsRefreshedWhilePlayingAndUploadsGoOn) {
  ServerOptions shortLived;
  // A refresh is due after 5.6 s, more than 3 s before the token runs out
  // (the server counts whole seconds): a margin that a loaded machine's
  // stalls do not eat up, as they did at 4 s. Before levels 2 and 3 the
  // play waits until the stored token's date moves on, so that each goes
  // up with a refreshed token.
  shortLived.tokenLifetime = 10;
  StartServer(shortLived);
  std::string script = scripts::Tutorial() + scripts::SolveLevel(1);
  for (int level = 2; level <= 3; ++level)
    script += "wait-until pref-changed TokenDate 30\n" + scripts::SolveLevel(level);
  GameRun run = RunGame(script + scripts::SettleAndQuit());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Token refresh: code 200"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Token refresh failed"), std::string::npos) << run.output;
  EXPECT_EQ(SecretsOutsideTheStore(run.output), std::vector<std::string>{});
  ExpectServerHoldsDeviceProgress();
  EXPECT_EQ(ServerProgress("current_level"), "4");
}

}  // namespace
}  // namespace online_test
