// Analytics events and the reward variant: what a fresh install reports
// through the tutorial and two levels, the start and finish rules, events
// held until the service is ready, and the variant stored once per install.
#include <fstream>

#include "game/ads/ads_manager.h"
#include "game/analytics/analytics_events.h"
#include "game/analytics/remote_config_fetcher.h"
#include "game/core/game_constants.h"
#include "game/core/seams.h"
#include "test_reporting_fixture.h"

namespace game {
namespace {

using nlohmann::json;

class AnalyticsTest : public testing::ReportingTest {
 protected:
  void SetUp() override {
    ReportingTest::SetUp();
    PICTORA_REQUIRE_RESOURCES(resourcesLoaded);
  }
  // Waits half a second for the win screen, taps its button, then gives the next level a second
  // and a half to open.
  void Continue() {
    Frames(30);
    Tap(Find("Canvas/Windows/WinScreen/Card/ContinueButton"));
    Frames(90);
  }
  // The parameters of an event as one text, e.g. [["level_id","1"],...].
  static std::string Params(const json& event) { return event["parameters"].dump(); }
};

// Covers the calculations that need no scene: cutting seconds, counting revealed letters and the
// change of balance.
TEST_F(AnalyticsTest, PureRules) {
  // The fraction is cut off, not rounded: 12.9 gives 12 and 0.99 gives 0.
  EXPECT_EQ(AnalyticsEvents::WholeSeconds(12.9f), 12);
  EXPECT_EQ(AnalyticsEvents::WholeSeconds(0.99f), 0);
  EXPECT_EQ(AnalyticsEvents::CountRevealedLetters(U""), 0);
  // An asterisk stands for a slot that was not revealed, so "*A**B" counts two letters.
  EXPECT_EQ(AnalyticsEvents::CountRevealedLetters(U"*A**B"), 2);
  // A zero character does not count either. The explicit length 3 is needed because a string built
  // from the bare literal would end at the zero.
  EXPECT_EQ(AnalyticsEvents::CountRevealedLetters(std::u32string(U"A\0*", 3)), 1);
  struct Case {
    int prize, level;
    bool remove;
    int revealed, expected;
  };
  // The change is the prize minus 80 for removing letters and minus 60 per revealed letter: 4 - 80
  // - 2 * 60 = -196. On level 0 the removal is free, so 4 stays 4. A reveal is charged even on
  // level -1: 4 - 60 = -56.
  for (const Case& c : {Case{4, 5, true, 2, -196}, Case{4, 5, false, 0, 4}, Case{0, 5, true, 0, -80},
                        Case{4, 0, true, 0, 4}, Case{4, -1, false, 1, -56}}) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(AnalyticsEvents::BalanceChange(c.prize, c.level, c.remove, c.revealed), c.expected);
  }
}

// A fresh install through both lessons and levels 1 and 2, as a player
// meets it: the first service's events in order with their parameters.
TEST_F(AnalyticsTest, FreshInstallThroughTheTutorialAndTwoLevels) {
  RunIntoLobby();
  Frames(30);
  // The two lessons are levels -1 and 0; the regular levels start at 1.
  ASSERT_EQ(Game()->CurrentLevelNumber(), -1);
  TypeWord(Game()->Answer());
  Continue();

  ASSERT_EQ(Game()->CurrentLevelNumber(), 0);
  Tap(Game()->HintsBtn.get());
  Frames(30);
  // Removing letters is free on this lesson, so the finish event below reports hint_clear 1 and
  // still a change of 4.
  Tap(Find("Canvas/Windows/HintScreen/Card/RemoveLettersItem"));
  Frames(30);
  TypeWord(Game()->Answer());
  Continue();

  for (int level : {1, 2}) {
    ASSERT_EQ(Game()->CurrentLevelNumber(), level);
    // These 180 frames are where the kvr_time of 3 comes from. Any remainder from the opening of
    // the level is cut to whole seconds.
    Frames(60 * 3);  // three seconds on the level
    TypeWord(Game()->Answer());
    Continue();
  }

  // The balance starts at 100 and gains 4 with each of the four finishes, ending at 116. Ids, days
  // and hint counts are texts, while balances and times are numbers, and the comparison tells the
  // two apart. The last start belongs to level 3, which the final Continue opens.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"KVR_START", R"([["level_id","-1"],["kvr_balance",100],["days","0"]])"},
      {"KVR_TUTORIAL", R"([["step","1"]])"},
      {"KVR_FINISH", R"([["level_id","-1"],["days","0"],["localization","EN"],["hint_clear","0"],["hint_letter","0"],)"
                     R"(["kvr_balance",104],["kvr_balance_mod",4],["kvr_time",0],["kvr_level_repeat","new"]])"},
      {"KVR_TUTORIAL", R"([["step","2"]])"},
      {"KVR_START", R"([["level_id","0"],["kvr_balance",104],["days","0"]])"},
      {"KVR_TUTORIAL", R"([["step","3"]])"},
      {"KVR_TUTORIAL", R"([["step","4"]])"},
      {"KVR_TUTORIAL", R"([["step","5"]])"},
      {"KVR_FINISH", R"([["level_id","0"],["days","0"],["localization","EN"],["hint_clear","1"],["hint_letter","0"],)"
                     R"(["kvr_balance",108],["kvr_balance_mod",4],["kvr_time",1],["kvr_level_repeat","new"]])"},
      {"KVR_START", R"([["level_id","1"],["kvr_balance",108],["days","0"]])"},
      {"KVR_FINISH", R"([["level_id","1"],["days","0"],["localization","EN"],["hint_clear","0"],["hint_letter","0"],)"
                     R"(["kvr_balance",112],["kvr_balance_mod",4],["kvr_time",3],["kvr_level_repeat","new"]])"},
      {"KVR_START", R"([["level_id","2"],["kvr_balance",112],["days","0"]])"},
      {"KVR_FINISH", R"([["level_id","2"],["days","0"],["localization","EN"],["hint_clear","0"],["hint_letter","0"],)"
                     R"(["kvr_balance",116],["kvr_balance_mod",4],["kvr_time",3],["kvr_level_repeat","new"]])"},
      {"KVR_START", R"([["level_id","3"],["kvr_balance",116],["days","0"]])"},
  };
  const auto events = Events();
  // Stops before the loop can index past the shorter list, and prints the event names to show
  // where the two part.
  ASSERT_EQ(events.size(), expected.size()) << json(EventNames()).dump();
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    EXPECT_EQ(events[i]["name"], expected[i].first);
    EXPECT_EQ(Params(events[i]), expected[i].second);
  }

  // The second service mirrors the starts, finishes and tutorial steps.
  std::vector<std::string> progression;
  // Turns both kinds of line into one text: status and level for a progression line, event name
  // and value for the others. A line without a value prints null instead of throwing.
  for (auto& l : Lines(platform::ProgressionAnalytics::kFilePath))
    progression.push_back(l["kind"] == "progression" ? std::string(l["status"]) + " " + std::string(l["progression02"])
                                                     : std::string(l["event"]) + " " + l.value("value", json()).dump());
  // The order differs from the first service: step 2 comes before the completion of level -1, and
  // step 3 before the start of level 0. The steps print as 1.0 because this service stores the
  // value as a floating point number.
  EXPECT_EQ(progression,
            (std::vector<std::string>{"Start Level_-1", "KVR_TUTORIAL 1.0", "KVR_TUTORIAL 2.0", "Complete Level_-1",
                                      "KVR_TUTORIAL 3.0", "Start Level_0", "KVR_TUTORIAL 4.0", "KVR_TUTORIAL 5.0",
                                      "Complete Level_0", "Start Level_1", "Complete Level_1", "Start Level_2",
                                      "Complete Level_2", "Start Level_3"}));
  EXPECT_EQ(StoredInt("LastSentLevelIDStarted"), 3);
}

// Opens level 7, leaves it, opens it again and repeats that after a restart. The id of the last
// reported start is kept in the preferences, which is how the rule survives the restart.
TEST_F(AnalyticsTest, ALevelStartedTwiceIsReportedOnce) {
  ReturningPlayer(7);
  OpenLevel();
  Frames(5);
  Panels()->CloseGame();
  Frames(60);
  Panels()->StartGame(false);
  Frames(60);
  Restart();
  OpenLevel();  // after a restart too
  Frames(5);
  // Compares the whole log, so a second start or any other event would fail here too.
  EXPECT_EQ(EventNames(), std::vector<std::string>{"KVR_START"});
  EXPECT_EQ(StoredInt("LastSentLevelIDStarted"), 7);
}

// Plays one paid level with three hints and follows their cost into the finish event and the
// custom analytics log.
TEST_F(AnalyticsTest, RemoveHintAndTwoRevealedLettersCost196) {
  // 1000 coins cover the 200 that the hints cost, so no hint is refused for lack of coins.
  ReturningPlayer(LevelWithDistinctLetters(), 1000);
  OpenLevel();
  Frames(5);
  Game()->RemoveLetters();
  Frames(5);
  Game()->RevealLetter();
  Frames(5);
  Game()->RevealLetter();
  Frames(5);
  // Completing the word is what triggers the finish event read below.
  FillRemainingSlots();
  const auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  const json& finish = events[1];
  ASSERT_EQ(finish["name"], "KVR_FINISH");
  // Parameters are a list of name and value pairs, so they are searched in order. A name that is
  // absent yields a null value, which then fails the comparison instead of crashing.
  auto param = [&](const char* name) {
    for (auto& p : finish["parameters"])
      if (p[0] == name) return p[1];
    return json();
  };
  EXPECT_EQ(param("hint_clear"), "1");
  EXPECT_EQ(param("hint_letter"), "2");
  EXPECT_EQ(param("kvr_balance_mod"), -196);
  // One removal at 80, two reveals at 60 each and the prize of 4 leave 804 coins, in step with the
  // change of -196.
  EXPECT_EQ(param("kvr_balance"), 1000 - 80 - 120 + 4);

  auto custom = Lines(platform::CustomAnalytics::kFilePath);
  // One entry per hint used, in the order of use. Finishing the level adds none to this log.
  ASSERT_EQ(custom.size(), 3u);
  EXPECT_EQ(custom[0]["name"], "hint remove");
  EXPECT_EQ(custom[1]["name"], "hint reveal");
  EXPECT_EQ(custom[1]["values"]["on level"], LevelWithDistinctLetters());
}

// Runs the same two events against a service that starts and one that cannot. AnalyticsEvents asks
// on its first frame and gets the answer on the next, so events raised between the two frames have
// to be held.
TEST_F(AnalyticsTest, EventsWaitForReadinessAndAreDroppedWhenItFails) {
  struct Case {
    const char* name;
    bool folderUsable;
    std::vector<std::string> logged;
  };
  for (const Case& c : {Case{"ready", true, {"KVR_START", "KVR_REWARDED_SHOW"}}, Case{"cannot run", false, {}}}) {
    SCOPED_TRACE(c.name);
    Restart();
    // Clears the stored id of the last start. Without this the second round would treat level 7 as
    // already reported and have no start event to drop.
    platform::PlayerPrefs::DeleteAll();
    std::filesystem::remove_all(dataDir_ / "analytics");
    // A plain file with the folder's name keeps the folder from being created, which makes the
    // service fail.
    if (!c.folderUsable) std::ofstream(dataDir_ / "analytics") << "in the way";
    platform::ProgressionAnalytics::Shared().Initialize();
    ReturningPlayer(7);
    auto* analytics = engine::GameObject::Create("AnalyticsEvents")->AddComponent<AnalyticsEvents>();
    Frame();  // its first frame asks whether the service can run
    GamePlayManager::RegularLevelStarted.Invoke();
    AdsManager::RewardedStarted.Invoke();
    EXPECT_TRUE(Events().empty()) << "held until the answer";
    // The id is stored when the event is raised, not when it is sent, so this holds in both
    // rounds.
    EXPECT_EQ(StoredInt("LastSentLevelIDStarted"), 7);
    Frame();  // the answer
    EXPECT_EQ(analytics->initialized, c.folderUsable);
    EXPECT_EQ(analytics->errorInitialized, !c.folderUsable);
    EXPECT_EQ(platform::AnalyticsService::Shared().collecting(), c.folderUsable);
    // When the service is ready the held events come out in the order they were raised; when it
    // fails the log stays empty.
    EXPECT_EQ(EventNames(), c.logged);
    // Removes the folder or the file standing in for it, so that neither is left when the round
    // ends.
    std::filesystem::remove_all(dataDir_ / "analytics");
  }
}

// ---------------------------------------------------------------- variant

class RewardVariantTest : public testing::ReportingTest {
 protected:
  // Collection is switched on directly, so that user properties reach the log that UserProperties
  // reads.
  void SetUp() override {
    ReportingTest::SetUp();
    platform::AnalyticsService::Shared().SetAnalyticsCollectionEnabled(true);
  }
  std::vector<json> UserProperties() const {
    std::vector<json> out;
    for (auto& l : Lines(platform::AnalyticsService::kFilePath))
      if (l["kind"] == "user_property") out.push_back(l);
    return out;
  }
};

// With nothing stored the game uses the base amounts, 100 coins at the start and 4 per level. A
// stored name selects them only if it is exactly "base"; any other, even "Base", gives 240 and 0.
TEST_F(RewardVariantTest, NamesSelectTheVariant) {
  struct Case {
    const char* stored;  // nullptr: nothing stored
    int startCoins, levelPrize;
  };
  for (const Case& c :
       {Case{nullptr, 100, 4}, Case{"base", 100, 4}, Case{"Base", 240, 0}, Case{"high", 240, 0}, Case{"", 240, 0}}) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    // Also removes any stored balance, so GetCoinsAmount below falls back to the start amount of
    // the current variant.
    platform::PlayerPrefs::DeleteAll();
    if (c.stored) platform::PlayerPrefs::SetString(RemoteConfigFetcher::KEY, c.stored);
    EXPECT_EQ(GameConstants::COINS_AT_START(), c.startCoins);
    EXPECT_EQ(GameConstants::COINS_PRIZE_FOR_ONE_LEVEL(), c.levelPrize);
    EXPECT_EQ(RemoteConfigFetcher::ConfigDefined(), c.stored != nullptr);
    EXPECT_EQ(PlayersManager::Instance()->GetCoinsAmount(), c.startCoins) << "a balance never changed";
  }
}

// A stored level marks an install that was played before. Such an install gets "base" at once,
// without a fetch, and keeps it.
TEST_F(RewardVariantTest, AnInstallPlayedBeforeStoresBaseOnceWithTheUserProperty) {
  platform::PlayerPrefs::SetInt("current_level", 12);
  RemoteConfigFetcher::Instance()->StartFetch();
  EXPECT_EQ(Stored("kvr_ab_reward"), "base");
  EXPECT_EQ(CountLogs("Remote no need"), 1u);
  // The second call finds the decision stored and takes the other path, logging "Remote
  // ConfigDefined" instead of "Remote no need".
  RemoteConfigFetcher::Instance()->StartFetch();
  EXPECT_EQ(CountLogs("Remote ConfigDefined"), 1u);
  RemoteConfigFetcher::SaveType("other");
  EXPECT_EQ(Stored("kvr_ab_reward"), "base") << "a stored decision is never replaced";
  auto properties = UserProperties();
  // One entry after two StartFetch calls and one SaveType shows that the property is sent only
  // when the variant is first stored. Its name differs from the preference key.
  ASSERT_EQ(properties.size(), 1u);
  EXPECT_EQ(properties[0]["name"], "kvr_p_reward");
  EXPECT_EQ(properties[0]["value"], "base");
}

TEST_F(RewardVariantTest, TheSplashAsksForTheVariantAfterTheSecondService) {
  PICTORA_REQUIRE_RESOURCES(resourcesLoaded);
  // Makes this an install played before, so the variant can be decided without waiting for a
  // remote answer.
  platform::PlayerPrefs::SetInt("current_level", 3);
  ASSERT_TRUE(engine::SceneManager::LoadScene(SPLASH_SCENE));
  // The first wait runs into its 5 s limit (no sign-in in this test); the
  // variant is then stored at once and the splash ends without the 8 s wait.
  double openedAt = -1;
  // Gives up after 540 frames, nine seconds. If the lobby never opens, openedAt stays at -1 and
  // the lower bound below fails.
  for (int i = 0; i < 60 * 9 && openedAt < 0; ++i) {
    Frame();
    auto* s = engine::SceneManager::GetActiveScene();
    if (s && s->name() == LOBBY_SCENE) openedAt = engine::Time::realtimeSinceStartup();
  }
  EXPECT_TRUE(platform::ProgressionAnalytics::Shared().initialized());
  EXPECT_EQ(Stored("kvr_ab_reward"), "base");
  // The lower bound shows that the first wait ran its full five seconds, the upper one that no
  // second wait followed.
  EXPECT_GT(openedAt, 5.0);
  EXPECT_LT(openedAt, 5.2);
}

}  // namespace
}  // namespace game
