// Rewarded video and reward variant end to end: the real program, signed in
// with a real pictora-server, headless and scripted; the game's preference
// file, its analytics file and the server's database read afterwards.
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/online/online_fixture.h"

#ifndef PICTORA_TEST_ASSETS_DIR
// Used when the build gives no assets folder, so that the file still compiles.
#define PICTORA_TEST_ASSETS_DIR ""
#endif

namespace online_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kButton = "Canvas/Lobby/Buttons/FreeCoinsButton";

class RewardsOnlineTest : public OnlineTest {
 protected:
  // A player past the tutorial on level 5 with 100 coins.
  void ReturningPlayer() {
    // The first list holds text preferences and the second whole numbers. No kvr_ab_reward is
    // stored, which is why runs from this state report kvr_p_reward=base.
    SetPrefs({},
             {{"TutorialSteps", 4}, {"current_level", 5}, {"current_coins_amount", 100}, {"StartButtonClicked", 1}});
  }
  // The names of the analytics events and user properties, in order.
  std::vector<std::string> AnalyticsLines() const {
    // An event becomes its bare name and any other line becomes name=value, as in "KVR_REWARDED"
    // and "kvr_p_reward=base". A file that does not exist gives an empty list. The file grows from
    // run to run, so a test with several runs sees the lines of them all.
    std::vector<std::string> out;
    std::ifstream in(gameDataDir() / "analytics/events.jsonl");
    std::string line;
    while (std::getline(in, line)) {
      auto j = nlohmann::json::parse(line);
      out.push_back(j["kind"] == "event" ? std::string(j["name"])
                                         : std::string(j["name"]) + "=" + std::string(j["value"]));
    }
    return out;
  }
  // Properties are told from events by the equals sign that AnalyticsLines adds, so this relies on
  // event names having none.
  std::vector<std::string> UserProperties() const {
    std::vector<std::string> out;
    for (auto& line : AnalyticsLines())
      if (line.find('=') != std::string::npos) out.push_back(line);
    return out;
  }
  // The folder sits beside the assets folder and is created on demand, so the returned path can go
  // straight into a script.
  static std::string Screenshot(const std::string& name) {
    const fs::path dir = fs::path(PICTORA_TEST_ASSETS_DIR).parent_path() / "screenshots";
    fs::create_directories(dir);
    return (dir / name).string();
  }
};

TEST_F(RewardsOnlineTest, AWatchedVideoPaysTenCoinsAndTheButtonWaitsForTheNextOne) {
  StartServer();
  ReturningPlayer();
  // The pieces join into one script with a command on each line, so the line breaks inside the raw
  // strings matter. The two waits reach 5.1 s into the video, after which the coins must go from
  // 100 to 110 within 2 s. After closing, the button has to go off, still be off half a second
  // later, and come back within 5 s once the next video is ready.
  GameRun run = RunGame(std::string(R"(wait-until interactable )") + kButton + R"( 30
tap )" + kButton + R"(
wait-until active Canvas/RewardedVideo/Video 5
wait 2.5
screenshot )" + Screenshot("rewarded-video-e2e.png") +
                        R"(
wait 2.6
wait-until pref current_coins_amount 110 2
screenshot )" + Screenshot("rewarded-video-earned-e2e.png") +
                        R"(
expect-text Canvas/Lobby/Coins/CoinsText 110
tap Canvas/RewardedVideo/Video/CloseButton
wait-until not-interactable )" +
                        kButton + R"( 1
wait 0.5
wait-until not-interactable )" +
                        kButton + R"( 0
expect-inactive Canvas/RewardedVideo/Video
wait-until interactable )" +
                        kButton + R"( 5
quit
)");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(PrefInt("current_coins_amount"), 110);
  // A player from before the variant existed gets "base" at the splash.
  EXPECT_EQ(AnalyticsLines(), (std::vector<std::string>{"kvr_p_reward=base", "KVR_REWARDED_SHOW", "KVR_REWARDED"}));
  EXPECT_NE(run.output.find("Rewarded ad rewarded the user. Type: coins, amount: 10."), std::string::npos);
  EXPECT_EQ(ServerValue("SELECT count(*) FROM players"), "1") << "the video waited for a signed-in player";
}

TEST_F(RewardsOnlineTest, AVideoClosedEarlyPaysNothingAndTheNextOneLoads) {
  StartServer();
  ReturningPlayer();
  // The video is closed after about 2 s, and the script waits 4 s more. That passes the 5.1 s at
  // which a watched video is expected to have paid, so a late reward would show in the coin text.
  GameRun run = RunGame(std::string("wait-until interactable ") + kButton + " 30\ntap " + kButton +
                        "\nwait-until active Canvas/RewardedVideo/Video 5\nwait 2\n"
                        "tap Canvas/RewardedVideo/Video/CloseButton\nwait 4\n"
                        "expect-inactive Canvas/RewardedVideo/Video\nwait-until interactable " +
                        kButton + " 5\nexpect-text Canvas/Lobby/Coins/CoinsText 100\nquit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(PrefInt("current_coins_amount"), 100);
  // The showing is still reported; what is missing is the KVR_REWARDED event that goes with
  // payment.
  EXPECT_EQ(AnalyticsLines(), (std::vector<std::string>{"kvr_p_reward=base", "KVR_REWARDED_SHOW"}));
  EXPECT_EQ(run.output.find("Rewarded ad rewarded the user"), std::string::npos);
}

TEST_F(RewardsOnlineTest, OfflineTheButtonShowsTheAlertAndLeavesTheVideo) {
  StartServer();
  ReturningPlayer();
  // Signed in once; the stored token lets the next, offline run load a video.
  GameRun signIn = RunGame("wait-until pref ExpiresIn 900 30\nquit\n");
  ASSERT_EQ(signIn.status, 0) << signIn.output;
  GameOptions offline;
  offline.offline = true;
  // This run uses the data folder the first one left, so it starts with the stored token. The last
  // check has no waiting time: the button must still be on at that moment, because the alert did
  // not use up the loaded video.
  GameRun run =
      RunGame(std::string("wait-until interactable ") + kButton + " 30\ntap " + kButton +
                  "\nwait-until active Canvas/Windows/AlertDialog 5\nwait 0.5\nscreenshot " +
                  Screenshot("rewarded-offline-alert-e2e.png") +
                  "\nexpect-inactive Canvas/RewardedVideo/Video\nwait-until interactable " + kButton + " 0\nquit\n",
              90, offline);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(PrefInt("current_coins_amount"), 100);
  // The list covers both runs. The first stored the variant and reported it, and the second found
  // it stored and added nothing.
  EXPECT_EQ(AnalyticsLines(), std::vector<std::string>{"kvr_p_reward=base"}) << "no video started";
}

TEST_F(RewardsOnlineTest, WithoutFillTheButtonStaysOff) {
  StartServer();
  ReturningPlayer();
  GameOptions noFill;
  noFill.extraArgs = {"--ads", "off"};
  // Sign-in is awaited first, so the button cannot be off merely for want of a signed-in player.
  // The 3 s after it leave time for the load to fail.
  GameRun run = RunGame(
      "wait-until pref ExpiresIn 900 30\nwait 3\nwait-until not-interactable " + std::string(kButton) + " 0\nquit\n",
      90, noFill);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Rewarded ad failed to load an ad with error : No fill."), std::string::npos);
}

// ---------------------------------------------------------------- variant

TEST_F(RewardsOnlineTest, AFreshInstallSignedInStoresNoVariantAndTheSplashWaitsEightSeconds) {
  StartServer();
  // The two checks bracket the eight seconds: the game panel is still hidden at 7.8 s and shown at
  // 8.4 s. Sign-in is confirmed afterwards, so the missing variant below is not due to a failed
  // sign-in.
  GameRun run = RunGame(R"(wait 7.8
expect-inactive Canvas/PanelGamePlay
wait 0.6
expect-active Canvas/PanelGamePlay
wait-until pref ExpiresIn 900 30
quit
)");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_FALSE(Pref("kvr_ab_reward"));
  EXPECT_NE(run.output.find("Remote InitializeFetch"), std::string::npos);
  EXPECT_TRUE(UserProperties().empty()) << "no user property without a stored variant";

  // Once the player has a current level, the next start stores "base" with
  // its user property.
  SetPrefs({}, {{"current_level", 0}});
  // Level 0 is enough, as what counts is that the preference exists. Waiting for the stored value
  // keeps the script from quitting before the splash has written it.
  GameRun later = RunGame("wait-until pref kvr_ab_reward base 20\nquit\n");
  ASSERT_EQ(later.status, 0) << later.output;
  EXPECT_NE(later.output.find("Remote no need"), std::string::npos);
  GameRun third = RunGame("wait 9\nquit\n");
  ASSERT_EQ(third.status, 0) << third.output;
  EXPECT_NE(third.output.find("Remote ConfigDefined"), std::string::npos);
  // This looks back over all three runs: the first stored nothing, the second stored "base" and
  // reported it, and the third found it already defined.
  EXPECT_EQ(UserProperties(), std::vector<std::string>{"kvr_p_reward=base"}) << "set once, when stored";
}

TEST_F(RewardsOnlineTest, AFreshInstallWhoseIdentitySetUpFailsStoresBaseAndEndsTheSplashEarly) {
  StartServer();
  // A data folder that cannot be used: the identity service's readiness
  // check fails (the run keeps its preferences in memory).
  fs::remove_all(gameDataDir());
  // A plain file takes the folder's name, so the game can neither use the path nor create a folder
  // there.
  WriteFile(gameDataDir(), "not a folder");
  // The panel is expected by about 5.6 s, well before the eight seconds of a signed-in fresh
  // install. The variant is checked inside the script because these preferences live in memory and
  // are gone once the program ends.
  GameRun run = RunGame(R"(wait 5.3
wait-until pref kvr_ab_reward base 0
wait 0.3
expect-active Canvas/PanelGamePlay
quit
)");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Remote InitializeFetch"), std::string::npos);
}

TEST_F(RewardsOnlineTest, AStoredNameOtherThanBaseSelectsTheAlternative) {
  // "Base" differs from "base" in its capital letter alone, so the test also fixes that the
  // comparison is case-sensitive. No coin amount is stored, which leaves the 240 shown below to
  // come from the alternative variant.
  SetPrefs({{"kvr_ab_reward", "Base"}}, {{"TutorialSteps", 4}, {"current_level", 5}, {"StartButtonClicked", 1}});
  GameOptions offline;
  offline.offline = true;
  GameRun run = RunGame("wait 9\nexpect-text Canvas/Lobby/Coins/CoinsText 240\nquit\n", 90, offline);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Pref("kvr_ab_reward").value_or(""), "Base") << "never replaced";
}

}  // namespace
}  // namespace online_test
