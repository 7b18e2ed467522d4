// The daily reminder: when it is scheduled on leaving the game, what it
// says, the cancel on coming back, and opening the game through it.
#include "engine/application.h"
#include "game/notifications/notification_manager.h"
#include "test_reporting_fixture.h"

namespace game {
namespace {

// Plays leaving and coming back as a loss and gain of focus at a set device time, reads the
// resulting schedule from its file, and counts the two events raised when the game is opened
// through a reminder.
class ReminderTest : public testing::ReportingTest {
 protected:
  void SetUp() override {
    ReportingTest::SetUp();
    PICTORA_REQUIRE_RESOURCES(resourcesLoaded);
    // The events are static and the handlers capture this fixture, so the ids are kept and
    // TearDown unsubscribes them before the fixture goes.
    launched_ = DailyRegularNotification::AppLaunchedFromNotification.Subscribe([this] { ++launches; });
    newLevel_ =
        DailyRegularNotification::AppLaunchedFromNotificationWithNewLevel.Subscribe([this] { ++newLevelLaunches; });
  }
  void TearDown() override {
    DailyRegularNotification::AppLaunchedFromNotification.Unsubscribe(launched_);
    DailyRegularNotification::AppLaunchedFromNotificationWithNewLevel.Unsubscribe(newLevel_);
    ReportingTest::TearDown();
  }
  // Leaves the game at the device time: the app loses focus.
  void LeaveAt(const DateTime& local) {
    // The clock has to be set first, because losing focus schedules the reminder from the time at
    // that moment.
    DateTime::SetDeviceClock(local);
    engine::Application::Get().SetFocus(false);
  }
  void ComeBack() { engine::Application::Get().SetFocus(true); }
  // Reads the file anew on each call. A missing file or entry gives an empty array, so the tests
  // can ask for its size in either case.
  nlohmann::json Scheduled() { return Schedule().value("scheduled", nlohmann::json::array()); }

  int launches = 0, newLevelLaunches = 0;
  engine::SubscriptionId launched_ = 0, newLevel_ = 0;
};

TEST_F(ReminderTest, PushTimeRule) {
  struct Case {
    int hour, minute;
    DateTime expected;
  };
  // The reminder comes four hours after leaving if that falls from 10:00 to before 21:00,
  // otherwise at the next 10:00. So 16:59 gives 20:59, while 17:00 would give 21:00 and moves to
  // the next morning. 5:00 would give 9:00 and waits until 10:00 the same day.
  const Case cases[] = {
      {16, 59, Local(2026, 12, 23, 20, 59)}, {17, 0, Local(2026, 12, 24, 10, 0)},
      {5, 0, Local(2026, 12, 23, 10, 0)},    {6, 0, Local(2026, 12, 23, 10, 0)},
      {23, 30, Local(2026, 12, 24, 10, 0)},  {10, 15, Local(2026, 12, 23, 14, 15)},
      {0, 0, Local(2026, 12, 23, 10, 0)},    {20, 59, Local(2026, 12, 24, 10, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
    EXPECT_EQ(DailyRegularNotification::NextPushTimeAfter(Local(2026, 12, 23, c.hour, c.minute)).ToString(),
              c.expected.ToString());
  }
}

TEST_F(ReminderTest, LeavingSchedulesTheCurrentLevelAndComingBackCancels) {
  ReturningPlayer(7);
  OpenLobby();
  LeaveAt(Local(2026, 12, 23, 16, 59));
  auto scheduled = Scheduled();
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(scheduled[0]["id"], 1);
  EXPECT_EQ(scheduled[0]["channel"], "channel_id");
  EXPECT_EQ(scheduled[0]["fireTime"], "2026-12-23T20:59:00");
  // The level number travels as text; opening the game through the reminder hands it back.
  EXPECT_EQ(scheduled[0]["intentData"], "7");
  EXPECT_EQ(scheduled[0]["title"], LocalizationManager::GetTextByKey("push_header"));
  // The text has to name the level's word in capitals as well as its number, so both are searched
  // for without fixing the whole sentence.
  const std::string word = TextCase::ToUpper(BuiltInWord(7));
  const std::string text = scheduled[0]["text"];
  EXPECT_NE(text.find(word), std::string::npos) << text;
  EXPECT_NE(text.find('7'), std::string::npos) << text;
  EXPECT_EQ(scheduled[0]["smallIcon"], "icon_small");
  EXPECT_EQ(scheduled[0]["largeIcon"], "icon_large");
  EXPECT_FALSE(scheduled[0].contains("repeatIntervalSeconds"));
  EXPECT_EQ(Schedule()["channels"][0]["name"], "Notifications Channel");
  EXPECT_EQ(Schedule()["channels"][0]["importance"], 4);

  ComeBack();
  EXPECT_TRUE(Scheduled().empty());

  // A minute later the reminder moves to the next morning; quitting
  // schedules it again, replacing the one of the same id.
  LeaveAt(Local(2026, 12, 23, 17, 0));
  ASSERT_EQ(Scheduled().size(), 1u);
  EXPECT_EQ(Scheduled()[0]["fireTime"], "2026-12-24T10:00:00");
  // The app is still out of focus here; only the clock moves, so the new time of 12:00 + 4 h =
  // 16:00 can come only from quitting.
  DateTime::SetDeviceClock(Local(2026, 12, 23, 12, 0));
  engine::World::Get().SendQuit();
  ASSERT_EQ(Scheduled().size(), 1u);
  EXPECT_EQ(Scheduled()[0]["fireTime"], "2026-12-23T16:00:00");
}

TEST_F(ReminderTest, NothingIsScheduledBeforeLevelOneOrForALevelWithoutAWord) {
  // 0 and -1 lie below the first level. 9 is a proper number whose word is removed from the table
  // further down.
  for (int level : {0, -1, 9}) {
    SCOPED_TRACE(level);
    Restart();
    platform::PlayerPrefs::DeleteAll();
    ReturningPlayer(7);
    OpenLobby();
    // Leaving at level 7 first shows that a reminder is scheduled in this setup, so the empty
    // schedule at the end is due to the level alone.
    LeaveAt(Local(2026, 12, 23, 12, 0));
    ASSERT_EQ(Scheduled().size(), 1u);
    ComeBack();
    EXPECT_TRUE(Scheduled().empty()) << "the older reminder goes when the app comes to the front";
    // Changed while the game is running, so leaving has to take the level from the preference at
    // that moment.
    platform::PlayerPrefs::SetInt("current_level", level);
    if (level == 9) WordsDataManager::Instance()->AllWords.erase("9");  // a table without level 9
    LeaveAt(Local(2026, 12, 23, 12, 0));
    EXPECT_TRUE(Scheduled().empty());
  }
}

TEST_F(ReminderTest, OpeningThroughTheReminderOpensTheLevelAndCountsNewLevelsOnce) {
  ReturningPlayer(7);
  // Set before the lobby opens, because the start is what picks the intent up.
  platform::NotificationScheduler::Shared().SetLaunchIntent("7");
  OpenLobby();
  Frames(10);
  EXPECT_EQ(launches, 1);
  EXPECT_EQ(newLevelLaunches, 1);
  EXPECT_EQ(Stored("lastNotificationIntentData"), "7");
  EXPECT_TRUE(Active("Canvas/PanelGamePlay"));
  EXPECT_EQ(Game()->CurrentLevelNumber(), 7);
  EXPECT_EQ(CountLogs("Intent Check 7"), 1u);

  // The intent is handed over once: coming back to the front again opens nothing.
  engine::Application::Get().SetFocus(false);
  ComeBack();
  EXPECT_EQ(launches, 1);

  // A second opening through a reminder at the same level.
  Restart();
  platform::NotificationScheduler::Shared().SetLaunchIntent("7");
  OpenLobby();
  Frames(10);
  EXPECT_EQ(launches, 2);
  // The stored value is still "7" and the level has not moved, so the opening counts as a launch
  // but not as one with a new level.
  EXPECT_EQ(newLevelLaunches, 1);
  EXPECT_TRUE(Active("Canvas/PanelGamePlay"));

  // The check compares the level now, not the one in the reminder.
  Restart();
  // The level is now 8 while the stored value is "7", so this counts as new although the reminder
  // itself says 7. Afterwards "8" is stored.
  platform::PlayerPrefs::SetInt("current_level", 8);
  platform::NotificationScheduler::Shared().SetLaunchIntent("7");
  OpenLobby();
  EXPECT_EQ(newLevelLaunches, 2);
  EXPECT_EQ(Stored("lastNotificationIntentData"), "8");
}

TEST_F(ReminderTest, AnOrdinaryStartRaisesNothing) {
  ReturningPlayer(7);
  OpenLobby();
  Frames(10);
  // Without a launch intent neither the event nor the jump into the level may happen; the player
  // stays in the lobby.
  EXPECT_EQ(launches, 0);
  EXPECT_FALSE(Active("Canvas/PanelGamePlay"));
}

}  // namespace
}  // namespace game
