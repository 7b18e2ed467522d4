// The device services' own files read back after damage: a value of the
// wrong type counts as missing and the rest of the file is kept; a file that
// is no JSON object at all is reported and the service starts empty.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/notification_scheduler.h"
#include "platform/secret_store.h"
#include "tests/platform/test_support.h"

namespace platform {
namespace {

using testing::LogCapture;
using testing::ScopedDataFolder;

// Feeds damaged JSON to the notification scheduler and the secret store and checks what each still
// returns. The notification tests derive their input from the valid text below, swapping one
// fragment with Replaced, or pass whole texts that are no object. Reopen writes the text to a
// temporary data folder and resets the shared scheduler, and the tests then query that scheduler;
// Summary flattens its state into text, so one string comparison covers channels and both reminder
// lists. The secrets test builds its own folder, log and store for each case.
const std::string kNotifications =
    R"({"channels":[{"id":"c","name":"C","description":"D","importance":4}],)"
    R"("scheduled":[{"id":7,"channel":"c","title":"T","text":"X","fireTime":"2026-12-23T20:59:00",)"
    R"("repeatIntervalSeconds":60,"intentData":"7"}],)"
    R"("displayed":[{"id":8,"channel":"c","title":"S","fireTime":"2026-12-22T10:00:00","shownAs":3}]})";

// Changes the first match alone. A missing `from` is a non-fatal failure and the text comes back
// unchanged, so a stale pattern shows up instead of silently testing the undamaged file.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// One line per channel and reminder of the file, with every field read.
std::string Summary(NotificationScheduler& scheduler) {
  std::string out;
  for (const auto& c : scheduler.Channels())
    out += "channel " + c.id + "/" + c.name + "/" + c.description + "/" + std::to_string(c.importance) + "\n";
  // An absent interval prints as "-" and an empty text as nothing, so a dropped value is visible
  // in the line: the displayed reminder, which has neither, reads "S/ ... every - intent  shown
  // 3".
  auto reminder = [&out](const char* list, const ScheduledNotification& s) {
    const auto& n = s.notification;
    out += std::string(list) + " " + std::to_string(s.id) + " " + s.channel + " " + n.title + "/" + n.text + " " +
           NotificationScheduler::FormatTime(n.fireTime) + " every " +
           (n.repeatIntervalSeconds ? std::to_string(*n.repeatIntervalSeconds) : "-") + " intent " + n.intentData +
           " shown " + std::to_string(s.shownAs) + "\n";
  };
  for (const auto& s : scheduler.Scheduled()) reminder("scheduled", s);
  for (const auto& s : scheduler.Displayed()) reminder("displayed", s);
  return out;
}

// The scheduler of a new run over a notification file with `text`.
class StoredNotifications : public ::testing::Test {
 protected:
  // Leaves loading to the caller: two tests call Initialize for its result, the repeat test goes
  // straight to TakeDue.
  NotificationScheduler& Reopen(const std::string& text) {
    log_.reset();  // its end restores the default sink
    // Assigning without the reset above would build the new capture first and destroy the old one
    // after, and that destructor would clear the sink just set.
    log_ = std::make_unique<LogCapture>();
    EXPECT_TRUE(DataFolder::WriteText(NotificationScheduler::kFileName, text));
    NotificationScheduler::Shared().Reset();
    return NotificationScheduler::Shared();
  }
  // Runs before the fixture's members are destroyed, so the shared scheduler is reset while the
  // temporary folder still exists.
  void TearDown() override { NotificationScheduler::Shared().Reset(); }
  // Needs an earlier Reopen, since log_ is null until then.
  const LogCapture& Log() const { return *log_; }

 private:
  ScopedDataFolder folder_;
  std::unique_ptr<LogCapture> log_;
};

TEST_F(StoredNotifications, EverythingButTheWrongValueIsKept) {
  const std::string channel = "channel c/C/D/4\n";
  const std::string scheduled = "scheduled 7 c T/X 2026-12-23T20:59:00 every 60 intent 7 shown 0\n";
  const std::string displayed = "displayed 8 c S/ 2026-12-22T10:00:00 every - intent  shown 3\n";
  struct Case {
    std::string from, to;
    std::string expected;
  };
  // Each row damages one fragment and names the full summary expected. Wrong scalars fall back to
  // a default: id 0, importance 3, empty text, no interval, shown 0. 1e30 is a number but fits no
  // integer id, so it ends as 0 like the string does. A list of the wrong type is empty, while a
  // bad element inside a list is skipped and its neighbours stay.
  const Case cases[] = {
      {"", "", channel + scheduled + displayed},
      {R"("id":7)", R"("id":"x")", channel + Replaced(scheduled, " 7 c", " 0 c") + displayed},
      {R"("id":7)", R"("id":1e30)", channel + Replaced(scheduled, " 7 c", " 0 c") + displayed},
      // Without its time a reminder cannot be shown, as when the time is missing.
      {R"("fireTime":"2026-12-23T20:59:00")", R"("fireTime":12)", channel + displayed},
      {R"("importance":4)", R"("importance":"high")", "channel c/C/D/3\n" + scheduled + displayed},
      {R"("name":"C")", R"("name":null)", "channel c//D/4\n" + scheduled + displayed},
      {R"("title":"T")", R"("title":["T"])", channel + Replaced(scheduled, "T/X", "/X") + displayed},
      {R"("repeatIntervalSeconds":60)", R"("repeatIntervalSeconds":"60")",
       channel + Replaced(scheduled, "every 60", "every -") + displayed},
      // An interval that is not positive would never move the time on.
      {R"("repeatIntervalSeconds":60)", R"("repeatIntervalSeconds":0)",
       channel + Replaced(scheduled, "every 60", "every -") + displayed},
      {R"("repeatIntervalSeconds":60)", R"("repeatIntervalSeconds":-5)",
       channel + Replaced(scheduled, "every 60", "every -") + displayed},
      {R"("shownAs":3)", R"("shownAs":true)", channel + scheduled + Replaced(displayed, "shown 3", "shown 0")},
      {R"("channels":[{"id":"c","name":"C","description":"D","importance":4}])", R"("channels":{"id":"c"})",
       scheduled + displayed},
      {R"("channels":[{)", R"("channels":[5,"c",{)", channel + scheduled + displayed},
      {R"("scheduled":[)", R"("scheduled":[[1],)", channel + scheduled + displayed},
      {R"("displayed":[{"id":8,"channel":"c","title":"S","fireTime":"2026-12-22T10:00:00","shownAs":3}])",
       R"("displayed":"none")", channel + scheduled},
  };
  for (const auto& c : cases) {
    const std::string text = c.from.empty() ? kNotifications : Replaced(kNotifications, c.from, c.to);
    SCOPED_TRACE(text);
    auto& scheduler = Reopen(text);
    // Wrong values inside a readable object do not make loading fail.
    EXPECT_TRUE(scheduler.Initialize()) << Log().All();
    EXPECT_EQ(Summary(scheduler), c.expected);
  }
}

TEST_F(StoredNotifications, AFileThatIsNoObjectStartsEmpty) {
  // Covers text that does not parse, including an object cut off midway, and valid JSON whose top
  // level is an array, number, string or null.
  for (const char* text : {"", "not json", "[1, 2]", "42", "\"text\"", "null", R"({"channels":[)"}) {
    SCOPED_TRACE(text);
    auto& scheduler = Reopen(text);
    EXPECT_FALSE(scheduler.Initialize());
    EXPECT_TRUE(Log().Contains("Notifications: cannot read notifications.json")) << Log().All();
    EXPECT_TRUE(scheduler.Channels().empty());
    EXPECT_TRUE(scheduler.TakeDue(0).empty());
    // A failed load must not block later use: the new channel is accepted and is the sole one.
    ASSERT_TRUE(scheduler.RegisterNotificationChannel({"c", "C", "", 3}));
    EXPECT_EQ(scheduler.Channels().size(), 1u);
  }
}

// A zero interval divided by zero at delivery; the longest one overflowed
// the next time (seen under the sanitizers).
TEST_F(StoredNotifications, ARepeatThatCannotMoveTheTimeOnIsShownOnce) {
  for (const char* every : {"0", "9223372036854775807"}) {
    SCOPED_TRACE(every);
    // The interval is spliced in as a bare number, so it has the right type and its size is what
    // is tested.
    auto& scheduler = Reopen(
        Replaced(kNotifications, R"("repeatIntervalSeconds":60)", std::string("\"repeatIntervalSeconds\":") + every));
    // The query time lies after the fire time of 2026-12-23, so the reminder is due. It is handed
    // out once, and the empty schedule afterwards shows that no next occurrence was computed from
    // the interval.
    ASSERT_EQ(scheduler.TakeDue(*NotificationScheduler::ParseTime("2027-01-01T00:00:00")).size(), 1u);
    EXPECT_TRUE(scheduler.Scheduled().empty());
  }
}

TEST(StoredFiles, SecretsKeepTheTextValues) {
  struct Case {
    const char* text;
    std::optional<std::string> a, b;
  };
  // A number, object, array or null under a key reads as no value, without affecting a text value
  // beside it. In the last four rows the file is no object, so both keys are missing, even though
  // the array contains the text "a".
  const Case cases[] = {
      {R"({"a":"1","b":"2"})", "1", "2"},
      {R"({"a":5,"b":"2"})", std::nullopt, "2"},
      {R"({"a":{"x":"1"},"b":["2"],"c":null})", std::nullopt, std::nullopt},
      {R"(["a","1"])", std::nullopt, std::nullopt},
      {"42", std::nullopt, std::nullopt},
      {"not json", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A new folder for each case keeps the "z" written below from reaching the next one.
    ScopedDataFolder folder;
    LogCapture log;
    ASSERT_TRUE(DataFolder::WriteText(std::string(SecretStore::kFolderName) + "/" + SecretStore::kFileName, c.text));
    SecretStore store;
    EXPECT_EQ(store.Get("a"), c.a);
    EXPECT_EQ(store.Get("b"), c.b);
    // A later change keeps what was read.
    ASSERT_TRUE(store.Set("z", "26"));
    // Reloading first makes the checks look at what was stored, so they also show that Set kept
    // "b" and works on top of an unreadable file.
    store.Reload();
    EXPECT_EQ(store.Get("b"), c.b);
    EXPECT_EQ(store.Get("z"), "26");
  }
}

}  // namespace
}  // namespace platform
