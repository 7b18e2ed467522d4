// Achievements end to end: the real program against a real pictora-server,
// reading the game's preference file and the server's database.
#include <httplib.h>

#include "tests/online/online_fixture.h"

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
  SetPrefs({}, {{"TutorialSteps", 4}, {"current_level", 12}, {"current_coins_amount", 100}});
  GameRun signIn = RunGame("wait-until pref ExpiresIn 900 30\nquit\n");
  ASSERT_EQ(signIn.status, 0) << signIn.output;
  ASSERT_EQ(
      PostJournal(R"([{"id":4,"value":1,"operationId":"6f1c2d3e-4a5b-4c6d-8e7f-001122334455","isSuccess":false}])"),
      200);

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

}  // namespace
}  // namespace online_test
