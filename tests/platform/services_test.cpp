// The device services the game's online-free features stand on: the
// main-thread queue, the local ad service, the analytics files and the
// notification scheduler's file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/ad_service.h"
#include "platform/analytics.h"
#include "platform/analytics_outbox.h"
#include "platform/main_thread.h"
#include "platform/notification_scheduler.h"
#include "test_support.h"

namespace platform {
namespace {

// Parses each line on its own, so a damaged line throws and fails the test. A file that does not
// exist yields an empty list, not an error.
std::vector<nlohmann::json> ReadLines(const std::filesystem::path& path) {
  std::vector<nlohmann::json> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) out.push_back(nlohmann::json::parse(line));
  return out;
}

// Runs the shared services under a clock that the tests move by hand, so their delays pass without
// waiting. The services outlive a single test, which is why SetUp resets them.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainThread::Clear();
    AdService::Shared().Reset();
    AnalyticsService::Shared().Reset();
    AnalyticsOutbox::Shared().Reset();
    ProgressionAnalytics::Shared().Reset();
    NotificationScheduler::Shared().Reset();
    now_ = 0;
  }
  // Queued tasks and the presenter can hold references to this fixture, so both services are reset
  // before it is destroyed.
  void TearDown() override {
    MainThread::Clear();
    AdService::Shared().Reset();
  }
  // Advances the frame loop's clock and runs what is due.
  void Advance(double seconds) {
    // Advance(0) does not move the clock but still runs what is due now, which is how tests wait
    // for answers given in a later frame.
    now_ += seconds;
    MainThread::RunDue(now_);
  }
  // Initialises the ad service with the settings and loads one video.
  std::pair<std::shared_ptr<RewardedAd>, std::optional<AdError>> Load(const AdSettings& settings,
                                                                      const std::string& unit = "unit") {
    AdService::Shared().Configure(settings);
    AdService::Shared().Initialize({});
    Advance(0);
    std::pair<std::shared_ptr<RewardedAd>, std::optional<AdError>> result;
    bool answered = false;
    AdService::Shared().LoadRewarded(unit, [&](std::shared_ptr<RewardedAd> ad, std::optional<AdError> error) {
      result = {ad, error};
      answered = true;
    });
    // Stops just short of the delay, then covers the rest: for a delay of 2 s the clock would move
    // by 1.99 and then 0.01.
    Advance(settings.loadSeconds - 0.01);
    EXPECT_FALSE(answered) << "the load answers only after its delay";
    Advance(0.01);
    EXPECT_TRUE(answered);
    return result;
  }

  // Installs a presenter that accepts every playback and keeps it in shown_.
  void CapturePlaybacks() {
    // The copy in shown_ lets a test play the part of the view: it calls Completed and Closed
    // itself, in whatever order it wants to check.
    AdService::Shared().SetPresenter([this](const VideoPlayback& p) {
      shown_ = p;
      return true;
    });
  }

  testing::ScopedDataFolder data_;
  double now_ = 0;
  std::optional<VideoPlayback> shown_;
};

TEST_F(ServicesTest, MainThreadRunsTasksInDueThenPostingOrder) {
  std::vector<int> ran;
  // Posted first but due at 0.5 s, so it runs after the task without a delay. Tasks 2 and 3 are
  // due together and keep their posting order.
  MainThread::Post([&] { ran.push_back(2); }, 0.5);
  MainThread::Post([&] { ran.push_back(1); });
  MainThread::Post(
      [&] {
        ran.push_back(3);
        MainThread::Post([&] { ran.push_back(4); });  // posted while running: runs in the same pass
      },
      0.5);
  // At 0.4 s only task 1 is due; the next 0.1 s reaches 0.5, and a task due at that very moment
  // already runs.
  Advance(0.4);
  EXPECT_EQ(ran, std::vector<int>({1}));
  Advance(0.1);
  EXPECT_EQ(ran, std::vector<int>({1, 2, 3, 4}));
  EXPECT_EQ(MainThread::PendingCount(), 0u);
}

TEST_F(ServicesTest, AdSettingsParse) {
  struct Case {
    const char* text;
    bool ok;
    AdSettings::Fill fill;
    double rate;
  };
  // Words match by case, and a rate has to lie between 0 and 1, with 1 allowed. NaN needs its own
  // case because it is neither below 0 nor above 1, so a check for those two alone would accept
  // it.
  for (const Case& c :
       {Case{"off", true, AdSettings::Fill::Off, 0}, Case{"always", true, AdSettings::Fill::Always, 0},
        Case{"0.25", true, AdSettings::Fill::FailureRate, 0.25}, Case{"1", true, AdSettings::Fill::FailureRate, 1},
        Case{"1.5", false, {}, 0}, Case{"-0.1", false, {}, 0}, Case{"nan", false, {}, 0}, Case{"", false, {}, 0},
        Case{"Always", false, {}, 0}}) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto s = AdSettings::Parse(c.text, &error);
    ASSERT_EQ(s.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_NE(error.find(c.text), std::string::npos);
      continue;
    }
    EXPECT_EQ(s->fill, c.fill);
    EXPECT_DOUBLE_EQ(s->failureRate, c.rate);
  }
}

TEST_F(ServicesTest, AdFillDecidesTheLoad) {
  auto [off, offError] = Load(*AdSettings::Parse("off"));
  EXPECT_FALSE(off);
  ASSERT_TRUE(offError);
  EXPECT_EQ(offError->message, "No fill.");

  auto [noUnit, noUnitError] = Load(*AdSettings::Parse("always"), "");
  EXPECT_FALSE(noUnit);
  EXPECT_TRUE(noUnitError);

  auto [ad, error] = Load(*AdSettings::Parse("always"));
  ASSERT_TRUE(ad);
  EXPECT_FALSE(error);
  EXPECT_TRUE(ad->CanShowAd());
  EXPECT_NE(ad->GetResponseInfo().find("unit"), std::string::npos);
}

TEST_F(ServicesTest, LoadBeforeInitialiseFails) {
  std::optional<AdError> error;
  AdService::Shared().LoadRewarded("unit", [&](std::shared_ptr<RewardedAd> ad, std::optional<AdError> e) {
    EXPECT_FALSE(ad);
    error = e;
  });
  // Without Initialize the load still answers through its callback. The five seconds cover a
  // delayed answer, and an immediate one passes too.
  Advance(5);
  ASSERT_TRUE(error);
}

TEST_F(ServicesTest, AWatchedVideoRewardsThenCloses) {
  // Comes before Load, which configures and initialises the service: the presenter has to survive
  // both.
  CapturePlaybacks();
  auto& shown = shown_;
  auto [ad, error] = Load(*AdSettings::Parse("always"));
  ASSERT_TRUE(ad);
  int rewards = 0, closes = 0, failures = 0;
  ad->OnAdFullScreenContentClosed = [&] { ++closes; };
  ad->OnAdFullScreenContentFailed = [&](const AdError&) { ++failures; };
  ad->Show([&](const AdReward&) { ++rewards; });
  ASSERT_TRUE(shown);
  EXPECT_DOUBLE_EQ(shown->seconds, 5.0);
  EXPECT_FALSE(ad->CanShowAd()) << "a video plays once";
  // The reward is due at completion, while the video is still open, and is checked before the
  // clock moves.
  shown->Completed();
  EXPECT_EQ(rewards, 1);
  shown->Closed();
  shown->Closed();
  shown->Completed();  // after the close: nothing
  Advance(1);
  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(failures, 0);
}

TEST_F(ServicesTest, AVideoClosedEarlyRewardsNothing) {
  CapturePlaybacks();
  auto& shown = shown_;
  auto [ad, error] = Load(*AdSettings::Parse("always"));
  ASSERT_TRUE(ad);
  int rewards = 0, closes = 0;
  ad->OnAdFullScreenContentClosed = [&] { ++closes; };
  ad->Show([&](const AdReward&) { ++rewards; });
  ASSERT_TRUE(shown);
  // Closing ends the playback for good, so the completion that follows can no longer earn the
  // reward.
  shown->Closed();
  shown->Completed();
  EXPECT_EQ(rewards, 0);
  EXPECT_EQ(closes, 1);
}

TEST_F(ServicesTest, PresentationFailuresAreReportedInALaterFrame) {
  struct Case {
    const char* name;
    bool presenter;
    bool presenterAccepts;
    double failureRateAtShow;
  };
  for (const Case& c : {Case{"no full-screen view", false, false, 0}, Case{"view busy", true, false, 0},
                        Case{"failure rate 1", true, true, 1}}) {
    SCOPED_TRACE(c.name);
    // Each case starts from reset services and a clock at 0. The presenter of the case before
    // refers to that case's locals, which are gone.
    SetUp();
    bool presented = false;
    if (c.presenter)
      AdService::Shared().SetPresenter([&](const VideoPlayback&) {
        presented = true;
        return c.presenterAccepts;
      });
    auto [ad, error] = Load(*AdSettings::Parse("always"));
    ASSERT_TRUE(ad);
    // The ad was loaded with fill Always and the failure rate is raised only now, so it is the
    // showing that fails and not the load.
    AdSettings failing = AdService::Shared().settings();
    if (c.failureRateAtShow > 0) {
      failing.fill = AdSettings::Fill::FailureRate;
      failing.failureRate = c.failureRateAtShow;
      AdService::Shared().Configure(failing);
    }
    int failures = 0, rewards = 0;
    ad->OnAdFullScreenContentFailed = [&](const AdError& e) {
      ++failures;
      EXPECT_FALSE(e.message.empty());
    };
    ad->Show([&](const AdReward&) { ++rewards; });
    EXPECT_EQ(failures, 0) << "reported on the main-thread queue, not inside Show";
    Advance(0);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(rewards, 0);
    // Only the busy view is asked: with a failure rate of 1 the show fails before the presenter is
    // called, though it would accept.
    EXPECT_EQ(presented, c.presenter && c.failureRateAtShow == 0);
  }
}

TEST_F(ServicesTest, FailureRateIsRepeatableForASeed) {
  auto outcomes = [this] {
    std::string seen;
    AdSettings s = *AdSettings::Parse("0.5");
    // Reset and Configure together have to put the random sequence back to its start; otherwise
    // the second run would go on where the first ended.
    AdService::Shared().Reset();
    AdService::Shared().Configure(s);
    AdService::Shared().Initialize({});
    Advance(0);
    for (int i = 0; i < 20; ++i)
      AdService::Shared().LoadRewarded(
          "unit", [&](std::shared_ptr<RewardedAd> ad, std::optional<AdError>) { seen += ad ? 'v' : '-'; });
    Advance(s.loadSeconds);
    return seen;
  };
  const std::string first = outcomes();
  EXPECT_EQ(first, outcomes());
  // Both outcomes have to occur, since a rate that was ignored would be repeatable as well.
  EXPECT_NE(first.find('v'), std::string::npos);
  EXPECT_NE(first.find('-'), std::string::npos);
}

TEST_F(ServicesTest, AnalyticsWritesOrderedEventsOnlyWhileCollecting) {
  auto& analytics = AnalyticsService::Shared();
  // Dropped for good: enabling collection later does not bring it back. The user property set next
  // is kept, which is why two lines are expected and not three.
  analytics.LogEvent("BEFORE", {});
  analytics.SetUserProperty("kvr_p_reward", "base");
  analytics.SetAnalyticsCollectionEnabled(true);
  analytics.LogEvent("KVR_START", {{"level_id", std::string("7")}, {"kvr_balance", 100LL}, {"days", std::string("0")}});
  auto lines = ReadLines(data_.Path() / AnalyticsService::kFilePath);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["kind"], "user_property");
  EXPECT_EQ(lines[0]["name"], "kvr_p_reward");
  EXPECT_EQ(lines[0]["value"], "base");
  EXPECT_EQ(lines[1]["name"], "KVR_START");
  // An array of pairs keeps the given order, which a JSON object does not promise. Text and
  // numbers stay apart: "0" is quoted, 100 is not.
  EXPECT_EQ(lines[1]["parameters"].dump(), R"([["level_id","7"],["kvr_balance",100],["days","0"]])");
}

TEST_F(ServicesTest, AnalyticsOutboxKeepsCollectedEventsAcrossRunsUntilConfirmed) {
  auto& analytics = AnalyticsService::Shared();
  auto& outbox = AnalyticsOutbox::Shared();
  analytics.LogEvent("NOT_COLLECTED", {});
  EXPECT_EQ(outbox.Size(), 0u);
  analytics.SetAnalyticsCollectionEnabled(true);
  analytics.LogEvent("KVR_START", {{"level_id", std::string("7")}, {"kvr_balance", 100LL}}, {"base", "EN"});
  analytics.LogEvent("KVR_TUTORIAL", {{"step", std::string("3")}});
  outbox.Reset();  // a new run reads the file
  ASSERT_EQ(outbox.Size(), 2u);
  // Oldest gives the ids apart from the body, which is a JSON array of the same events; the ids
  // are what Remove takes once the events are confirmed.
  const auto first = outbox.Oldest(1);
  ASSERT_EQ(first.ids.size(), 1u);
  const auto sent = nlohmann::json::parse(first.body);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["id"], first.ids[0]);
  EXPECT_EQ(sent[0]["id"].get<std::string>().size(), 32u);
  EXPECT_EQ(sent[0]["name"], "KVR_START");
  EXPECT_EQ(sent[0]["parameters"].dump(), R"([["level_id","7"],["kvr_balance",100]])");
  EXPECT_EQ(sent[0]["variant"], "base");
  EXPECT_EQ(sent[0]["language"], "EN");
  EXPECT_EQ(sent[0]["time"], ReadLines(data_.Path() / AnalyticsService::kFilePath)[0]["time"]);
  const auto both = outbox.Oldest(10);
  ASSERT_EQ(both.ids.size(), 2u);
  EXPECT_NE(both.ids[0], both.ids[1]);
  EXPECT_FALSE(nlohmann::json::parse(both.body)[1].contains("variant"));  // not known: left out

  outbox.Remove(first.ids);
  // Reading the file again shows that the removal was saved and not just made in memory, and that
  // the other event kept its id.
  outbox.Reset();
  ASSERT_EQ(outbox.Size(), 1u);
  EXPECT_EQ(outbox.Oldest(10).ids, std::vector<std::string>{both.ids[1]});
}

TEST_F(ServicesTest, AnUnreadableAnalyticsOutboxIsKeptAside) {
  const auto path = data_.Path() / AnalyticsOutbox::kFilePath;
  std::ofstream(path) << "[{\"id\":";
  auto& outbox = AnalyticsOutbox::Shared();
  // SetUp reset the outbox, so this call is what reads the cut-off text. The outbox counts as
  // empty, and the text is kept under another name instead of being lost.
  EXPECT_EQ(outbox.Size(), 0u);
  EXPECT_EQ(ReadWholeFile(path.string() + ".unreadable").value_or(""), "[{\"id\":");
  AnalyticsService::Shared().SetAnalyticsCollectionEnabled(true);
  AnalyticsService::Shared().LogEvent("KVR_START", {});
  outbox.Reset();
  EXPECT_EQ(outbox.Size(), 1u);
}

TEST_F(ServicesTest, AnalyticsReadinessAnswersInALaterFrame) {
  std::optional<bool> ready;
  AnalyticsService::Shared().CheckAndFixDependenciesAsync([&](bool ok) { ready = ok; });
  EXPECT_FALSE(ready);
  Advance(0);
  EXPECT_EQ(ready, true);

  // A file where the folder should be: the service cannot run.
  std::filesystem::remove_all(data_.Path() / "analytics");
  // Blocks the folder whoever runs the test; taking away permissions would not stop root.
  std::ofstream(data_.Path() / "analytics") << "in the way";
  ready.reset();
  AnalyticsService::Shared().CheckAndFixDependenciesAsync([&](bool ok) { ready = ok; });
  Advance(0);
  EXPECT_EQ(ready, false);
}

TEST_F(ServicesTest, ProgressionAndCustomEvents) {
  auto& progression = ProgressionAnalytics::Shared();
  progression.NewDesignEvent("EARLY");  // before Initialize: dropped
  progression.Initialize();
  progression.NewProgressionEvent(ProgressionStatus::Start, "EN", "Level_1");
  progression.NewDesignEvent("KVR_TUTORIAL", 3);
  progression.NewDesignEvent("KVR_PUSH_OPEN");
  auto lines = ReadLines(data_.Path() / ProgressionAnalytics::kFilePath);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["status"], "Start");
  EXPECT_EQ(lines[0]["progression01"], "EN");
  EXPECT_EQ(lines[0]["progression02"], "Level_1");
  EXPECT_EQ(lines[1]["event"], "KVR_TUTORIAL");
  EXPECT_EQ(lines[1]["value"], 3.0);
  // No value was given, so the key is left out, which keeps this event apart from one with a value
  // of 0.
  EXPECT_FALSE(lines[2].contains("value"));

  CustomAnalytics::Shared().CustomEvent("hint remove", {{"on level", 12LL}});
  auto custom = ReadLines(data_.Path() / CustomAnalytics::kFilePath);
  ASSERT_EQ(custom.size(), 1u);
  EXPECT_EQ(custom[0]["name"], "hint remove");
  EXPECT_EQ(custom[0]["values"]["on level"], 12);
}

TEST_F(ServicesTest, AnalyticsFileIsMovedAsideAtTenMegabytes) {
  JsonLinesFile file("analytics/rotating.jsonl");
  const auto path = data_.Path() / "analytics/rotating.jsonl";
  ASSERT_TRUE(file.Append("{}"));
  // Grows the file without writing 10 MB through Append. It leaves room for 3 bytes, exactly the
  // two braces and the newline of the next line.
  std::filesystem::resize_file(path, JsonLinesFile::kMaxBytes - 3);
  ASSERT_TRUE(file.Append("{}"));  // exactly fills 10 MB: stays
  EXPECT_EQ(std::filesystem::file_size(path), JsonLinesFile::kMaxBytes);
  // Nothing fits any more, so the full file gets the suffix .1 first and this line begins a new
  // one. The new file holds no filler, so ReadLines can parse it.
  ASSERT_TRUE(file.Append(R"({"next":1})"));
  std::filesystem::path old = path;
  old += ".1";
  EXPECT_EQ(std::filesystem::file_size(old), JsonLinesFile::kMaxBytes);
  EXPECT_EQ(ReadLines(path).size(), 1u);
}

TEST_F(ServicesTest, TimesFormatAndParse) {
  EXPECT_EQ(NotificationScheduler::FormatTime(0), "1970-01-01T00:00:00");
  const auto t = NotificationScheduler::ParseTime("2026-12-23T20:59:00");
  ASSERT_TRUE(t);
  EXPECT_EQ(NotificationScheduler::FormatTime(*t), "2026-12-23T20:59:00");
  EXPECT_EQ(*NotificationScheduler::ParseTime("2024-03-01T00:00:00") -
                *NotificationScheduler::ParseTime("2024-02-28T00:00:00"),
            2 * 86400)
      << "a leap year";
  // The whole text has to fit the form: a zone letter at the end is refused, and hour 24 is not
  // read as midnight of the next day.
  for (const char* bad :
       {"", "2026-13-01T00:00:00", "2026-12-23 20:59:00", "2026-12-23T20:59:00Z", "2026-12-23T24:00:00"})
    EXPECT_FALSE(NotificationScheduler::ParseTime(bad)) << bad;
}

TEST_F(ServicesTest, SchedulerKeepsRemindersInItsFile) {
  auto& scheduler = NotificationScheduler::Shared();
  LocalNotification n;
  n.title = "Pictora Quest";
  n.text = "Level 7 is waiting";
  n.fireTime = *NotificationScheduler::ParseTime("2026-12-23T20:59:00");
  n.intentData = "7";
  std::string error;
  EXPECT_FALSE(scheduler.SendNotificationWithExplicitID(n, "channel_id", 1, &error)) << "not initialised";
  ASSERT_TRUE(scheduler.Initialize());
  EXPECT_FALSE(scheduler.SendNotificationWithExplicitID(n, "channel_id", 1, &error));
  EXPECT_NE(error.find("channel_id"), std::string::npos);
  ASSERT_TRUE(scheduler.RegisterNotificationChannel({"channel_id", "Notifications Channel", "Generic", 4}));
  ASSERT_TRUE(scheduler.SendNotificationWithExplicitID(n, "channel_id", 1, &error)) << error;
  n.intentData = "8";
  ASSERT_TRUE(scheduler.SendNotificationWithExplicitID(n, "channel_id", 1, &error)) << "the same id replaces";

  auto file = nlohmann::json::parse(std::ifstream(data_.Path() / NotificationScheduler::kFileName));
  ASSERT_EQ(file["scheduled"].size(), 1u);
  EXPECT_EQ(file["scheduled"][0]["fireTime"], "2026-12-23T20:59:00");
  EXPECT_EQ(file["scheduled"][0]["intentData"], "8");
  EXPECT_EQ(file["channels"][0]["importance"], 4);

  // The deliverer takes what is due; the game then cancels it on screen.
  EXPECT_TRUE(scheduler.TakeDue(n.fireTime - 1).empty());
  // Due includes the fire time itself: one second earlier gave nothing. Taking a reminder moves it
  // from the scheduled ones to those displayed.
  auto due = scheduler.TakeDue(n.fireTime);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_TRUE(scheduler.Scheduled().empty());
  EXPECT_EQ(scheduler.Displayed().size(), 1u);
  scheduler.CancelDisplayedNotification(1);
  EXPECT_TRUE(scheduler.Displayed().empty());
}

TEST_F(ServicesTest, RepeatingReminderComesBackOneIntervalOn) {
  auto& scheduler = NotificationScheduler::Shared();
  ASSERT_TRUE(scheduler.Initialize());
  ASSERT_TRUE(scheduler.RegisterNotificationChannel({"c", "C", "", 3}));
  LocalNotification n;
  n.fireTime = 1000;
  n.repeatIntervalSeconds = 86400;
  ASSERT_TRUE(scheduler.SendNotificationWithExplicitID(n, "c", 5));
  // Three days late: shown once, next time after now.
  ASSERT_EQ(scheduler.TakeDue(1000 + 3 * 86400 + 5).size(), 1u);
  ASSERT_EQ(scheduler.Scheduled().size(), 1u);
  // Taken at 260205, the reminder is past its times up to 260200. The next is 1000 + 4 * 86400 =
  // 346600: steps are counted from the first fire time, not from the moment of taking.
  EXPECT_EQ(scheduler.Scheduled()[0].notification.fireTime, 1000 + 4 * 86400);
}

TEST_F(ServicesTest, LaunchIntentIsHandedOverOnceWithTheReminderOnShow) {
  auto& scheduler = NotificationScheduler::Shared();
  EXPECT_FALSE(scheduler.GetLastNotificationIntent());
  ASSERT_TRUE(scheduler.Initialize());
  ASSERT_TRUE(scheduler.RegisterNotificationChannel({"c", "C", "", 3}));
  LocalNotification n;
  n.title = "T";
  n.fireTime = 500;
  n.intentData = "12";
  ASSERT_TRUE(scheduler.SendNotificationWithExplicitID(n, "c", 1));
  ASSERT_EQ(scheduler.TakeDue(600).size(), 1u);
  // Only the text is handed in. The fire time 500 and the id 1 checked below have to come from the
  // reminder that TakeDue put on show above.
  scheduler.SetLaunchIntent("12");
  auto opened = scheduler.GetLastNotificationIntent();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->notification.intentData, "12");
  EXPECT_EQ(opened->notification.fireTime, 500);
  EXPECT_EQ(opened->id, 1);
  EXPECT_FALSE(scheduler.GetLastNotificationIntent());
}

TEST_F(ServicesTest, UnreadableScheduleStartsEmpty) {
  std::ofstream(data_.Path() / NotificationScheduler::kFileName) << "{not json";
  auto& scheduler = NotificationScheduler::Shared();
  // False reports the unreadable file, yet the scheduler is usable afterwards: registering a
  // channel below succeeds on an empty schedule.
  EXPECT_FALSE(scheduler.Initialize());
  EXPECT_TRUE(scheduler.Scheduled().empty());
  ASSERT_TRUE(scheduler.RegisterNotificationChannel({"c", "C", "", 3}));
  EXPECT_EQ(scheduler.Channels().size(), 1u);
}

}  // namespace
}  // namespace platform
