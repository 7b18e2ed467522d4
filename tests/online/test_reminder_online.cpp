// The daily reminder through the real program: leaving at a set device time
// writes the schedule, opening through the reminder starts the current level
// and is reported once per level, and `--deliver-reminders` shows a due
// reminder through a notification service on a session bus of the test's
// own, whose action opens the game.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/online/online_fixture.h"

#ifndef PICTORA_TEST_ASSETS_DIR
#define PICTORA_TEST_ASSETS_DIR ""
#endif

namespace online_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class ReminderOnlineTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    SetPrefs({}, {{"TutorialSteps", 4}, {"current_level", 7}, {"StartButtonClicked", 1}});
  }
  static GameOptions At(const std::string& deviceTime, std::vector<std::string> more = {}) {
    GameOptions o;
    o.offline = true;
    o.extraArgs = {"--device-time", deviceTime};
    o.extraArgs.insert(o.extraArgs.end(), more.begin(), more.end());
    return o;
  }
  json Schedule() const {
    std::ifstream in(gameDataDir() / "notifications.json");
    return in ? json::parse(in) : json::object();
  }
  int PushOpens() const {
    int n = 0;
    std::ifstream in(gameDataDir() / "analytics/events.jsonl");
    std::string line;
    while (std::getline(in, line))
      if (json::parse(line).value("name", "") == "KVR_PUSH_OPEN") ++n;
    return n;
  }
  // Leaves the game at the device time: focus lost, then quit.
  void LeaveAt(const std::string& deviceTime) {
    GameRun run = RunGame("wait 9\nfocus lost\nquit\n", 90, At(deviceTime));
    ASSERT_EQ(run.status, 0) << run.output;
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(ReminderOnlineTest, LeavingWritesTheScheduleAndTheReminderOpensTheLevelOnce) {
  LeaveAt("2026-12-23T16:59:00");
  json scheduled = Schedule()["scheduled"];
  ASSERT_EQ(scheduled.size(), 1u) << Schedule().dump();
  // The device clock runs on from 16:59:00 for the few seconds of the run.
  EXPECT_EQ(std::string(scheduled[0]["fireTime"]).substr(0, 16), "2026-12-23T20:59");
  EXPECT_EQ(scheduled[0]["intentData"], "7");
  EXPECT_EQ(scheduled[0]["id"], 1);
  EXPECT_NE(std::string(scheduled[0]["text"]).find("7"), std::string::npos);

  LeaveAt("2026-12-23T17:00:00");
  EXPECT_EQ(Schedule()["scheduled"][0]["fireTime"], "2026-12-24T10:00:00");

  // Opened through the reminder: the level opens and both events are raised.
  const std::string open =
      "wait-until active Canvas/PanelGamePlay 30\nwait-until text Canvas/PanelGamePlay/TopBar/LevelNumber Level 7 "
      "5\nquit\n";
  GameRun first = RunGame(open, 90, At("2026-12-24T10:00:00", {"--notification-intent", "7"}));
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(Count(first.output, "Intent Check 7"), 1u);
  EXPECT_EQ(Pref("lastNotificationIntentData").value_or(""), "7");
  EXPECT_EQ(PushOpens(), 1);
  // The reminder was cancelled when the game came to the front; quitting
  // scheduled the next one.
  ASSERT_EQ(Schedule()["scheduled"].size(), 1u);
  EXPECT_EQ(std::string(Schedule()["scheduled"][0]["fireTime"]).substr(0, 16), "2026-12-24T14:00");

  // A second opening at the same level raises only the first event.
  GameRun second = RunGame(open, 90, At("2026-12-24T11:00:00", {"--notification-intent", "7"}));
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(Count(second.output, "Intent Check 7"), 1u);
  EXPECT_EQ(PushOpens(), 1);
}

TEST_F(ReminderOnlineTest, NothingIsScheduledOnTheTutorialLevels) {
  SetPrefs({}, {{"current_level", 0}, {"TutorialSteps", 5}});
  LeaveAt("2026-12-23T12:00:00");
  EXPECT_TRUE(Schedule().value("scheduled", json::array()).empty()) << Schedule().dump();
}

// --deliver-reminders on a session bus of the test's own (dbus-run-session)
// with a stand-in notification service.
class DeliverRemindersTest : public ReminderOnlineTest {
 protected:
  void SetUp() override {
    ReminderOnlineTest::SetUp();
    if (!fs::exists("/usr/bin/dbus-run-session"))
      GTEST_SKIP() << "dbus-run-session is not installed (package dbus); --deliver-reminders is not tested";
  }
  // Runs the deliverer under its own session bus, with the stand-in service
  // when `service` is set; the exit status and output.
  std::pair<int, std::string> Deliver(bool service, const std::string& deviceTime, const std::string& gameScript) {
    const fs::path script = root() / "opened.txt";
    WriteFile(script, gameScript);
    const fs::path shell = root() / "deliver.sh";
    std::string text = "set -e\n";
    if (service)
      text += "'" PICTORA_NOTIFICATION_SERVICE "' --log '" + (root() / "service.log").string() + "' --ready '" +
              (root() / "ready").string() + "' --invoke &\nfor i in $(seq 200); do [ -f '" +
              (root() / "ready").string() + "' ] && break; sleep 0.05; done\n";
    text += "exec '" PICTORA_EXE "' --deliver-reminders --deliver-wait 20 --headless --mute --offline --data-dir '" +
            gameDataDir().string() + "' --assets-dir '" PICTORA_TEST_ASSETS_DIR "' --device-time " + deviceTime +
            " --script '" + script.string() + "'\n";
    WriteFile(shell, text);
    const fs::path out = root() / "deliver.out";
    ChildProcess child;
    if (!child.Start({"/usr/bin/dbus-run-session", "--", "/bin/sh", shell.string()}, out)) return {-1, "cannot start"};
    const int status = child.Wait(60);
    return {status, ReadFile(out)};
  }
  std::vector<json> ServiceLog() const {
    std::vector<json> out;
    std::ifstream in(root() / "service.log");
    std::string line;
    while (std::getline(in, line)) out.push_back(json::parse(line));
    return out;
  }
};

TEST_F(DeliverRemindersTest, ADueReminderIsShownAndItsActionOpensTheLevel) {
  LeaveAt("2026-12-23T16:59:00");
  auto [status, output] = Deliver(true, "2026-12-23T21:00:00",
                                  "wait-until active Canvas/PanelGamePlay 30\nwait-until text "
                                  "Canvas/PanelGamePlay/TopBar/LevelNumber Level 7 5\nquit\n");
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("1 reminder(s) shown, 1 opened"), std::string::npos) << output;
  auto log = ServiceLog();
  ASSERT_GE(log.size(), 1u);
  EXPECT_EQ(log[0]["call"], "Notify");
  EXPECT_EQ(log[0]["app"], "Pictora Quest");
  EXPECT_NE(std::string(log[0]["body"]).find("7"), std::string::npos) << log[0].dump();
  EXPECT_EQ(log[0]["actions"], json::array({"default", "Play"}));
  // The game the action started records the opening (in its own process).
  EXPECT_TRUE(Eventually([this] { return Pref("lastNotificationIntentData").value_or("") == "7"; }, 30));
  EXPECT_TRUE(Eventually([this] { return PushOpens() == 1; }, 30));
}

TEST_F(DeliverRemindersTest, NothingDueShowsNothing) {
  LeaveAt("2026-12-23T16:59:00");
  auto [status, output] = Deliver(true, "2026-12-23T20:00:00", "quit\n");
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("no reminder is due"), std::string::npos) << output;
  EXPECT_TRUE(ServiceLog().empty());
  EXPECT_EQ(Schedule()["scheduled"].size(), 1u);
}

TEST_F(DeliverRemindersTest, WithoutANotificationServiceTheReminderStaysScheduled) {
  LeaveAt("2026-12-23T16:59:00");
  auto [status, output] = Deliver(false, "2026-12-23T21:00:00", "quit\n");
  EXPECT_EQ(status, 1) << output;
  EXPECT_NE(output.find("notification service cannot be reached"), std::string::npos) << output;
  EXPECT_EQ(Schedule()["scheduled"].size(), 1u);
}

}  // namespace
}  // namespace online_test
