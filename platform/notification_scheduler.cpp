/*
 * Most operations work on a fresh State: Load parses the JSON file into it, the method edits it
 * and Save writes the whole file back, so the object itself holds just the launch intent and the
 * initialised flag. TakeDue moves a notification from `scheduled` to `displayed` and puts a
 * repeating one back on the schedule too. The id is the key in both lists, and a channel must be
 * registered before anything can be scheduled on it. Times are numbers in memory and text in the
 * file, converted by FormatTime and ParseTime.
 */
#include "platform/notification_scheduler.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/data_folder.h"
#include "platform/json_record.h"
#include "platform/log.h"

namespace platform {

namespace {
using Json = nlohmann::ordered_json;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from 1 March, so the leap day ends a year, and January and February belong
  // to the year before. For 1970-01-01 this gives y 1969, era 4, yoe 369, doy 306 and doe 135080,
  // and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years: year -1 falls in era -1, not
  // 0, which keeps yoe within 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 31 for
  // April, 61 for May.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Undoes DaysFromCivil on the same March-based count: day 0 becomes 719468, which is era 4 and doe
// 135080, and comes out as 1970-01-01.
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The leap days are taken out before dividing by 365, or the last days of an era would spill
  // into a later year. For doe 135080: (135080 - 92 + 3 - 0) / 365 = 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

Json ToJson(const ScheduledNotification& s) {
  Json j;
  j["id"] = s.id;
  j["channel"] = s.channel;
  j["title"] = s.notification.title;
  j["text"] = s.notification.text;
  j["fireTime"] = NotificationScheduler::FormatTime(s.notification.fireTime);
  if (s.notification.repeatIntervalSeconds) j["repeatIntervalSeconds"] = *s.notification.repeatIntervalSeconds;
  j["smallIcon"] = s.notification.smallIcon;
  j["largeIcon"] = s.notification.largeIcon;
  j["intentData"] = s.notification.intentData;
  // Left out while it is 0, which is also what FromJson leaves in the field when the key is
  // missing.
  if (s.shownAs) j["shownAs"] = s.shownAs;
  return j;
}

// Gives nullopt for an entry that is not an object or has no valid fire time; other missing or
// wrong values keep the struct's defaults.
std::optional<ScheduledNotification> FromJson(const Json& j, StoredJsonReader& reader) {
  if (!j.is_object()) return std::nullopt;
  ScheduledNotification s;
  reader.Field(j, "id", s.id);
  reader.Field(j, "channel", s.channel);
  reader.Field(j, "title", s.notification.title);
  reader.Field(j, "text", s.notification.text);
  std::string fireTime;
  reader.Field(j, "fireTime", fireTime);
  auto fire = NotificationScheduler::ParseTime(fireTime);
  // A missing time leaves the text empty, which ParseTime refuses as well. TakeDue could not place
  // an entry without a time, so the whole entry is dropped.
  if (!fire) return std::nullopt;
  s.notification.fireTime = *fire;
  // Only a positive interval repeats; anything else is shown once.
  long long every = 0;
  reader.Field(j, "repeatIntervalSeconds", every);
  if (every > 0) s.notification.repeatIntervalSeconds = every;
  reader.Field(j, "smallIcon", s.notification.smallIcon);
  reader.Field(j, "largeIcon", s.notification.largeIcon);
  reader.Field(j, "intentData", s.notification.intentData);
  reader.Field(j, "shownAs", s.shownAs);
  return s;
}

// The array under `name`, or an empty one when it is missing or not an array.
const Json& ArrayOf(const Json& j, const char* name) {
  // Static because the function returns a reference: a local array would be gone by the time the
  // caller loops over it.
  static const Json kNone = Json::array();
  auto found = j.find(name);
  return found != j.end() && found->is_array() ? *found : kNone;
}

template <class List>
void RemoveId(List& list, int id) {
  list.erase(std::remove_if(list.begin(), list.end(), [id](const auto& s) { return s.id == id; }), list.end());
}
}  // namespace

NotificationScheduler& NotificationScheduler::Shared() {
  static NotificationScheduler scheduler;
  return scheduler;
}

std::string NotificationScheduler::FormatTime(long long seconds) {
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  // Division truncates toward zero, so times before 1970 need a step back: -1 gives days 0 and
  // rest -1, corrected to day -1 and 86399, that is 1969-12-31T23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  long long y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", y, m, d, rest / 3600, rest / 60 % 60,
                rest % 60);
  return text;
}

std::optional<long long> NotificationScheduler::ParseTime(std::string_view text) {
  int y, mo, d, h, mi, s;
  char tail;
  // sscanf needs a terminated string, which a string_view does not promise.
  const std::string copy(text);
  // The seventh conversion is there to catch trailing text: "2026-12-23T20:59:00Z" yields 7 and is
  // refused, as is a shorter text that yields fewer than 6.
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
    return std::nullopt;
  return DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
}

bool NotificationScheduler::Load(State& state, std::string* error) {
  state = State{};
  if (!DataFolder::Exists(kFileName)) return true;
  auto text = DataFolder::ReadText(kFileName, error);
  if (!text) return false;
  Json j = ParseJson(*text);
  if (j.is_discarded() || !j.is_object()) {
    if (error) *error = "not a JSON object";
    return false;
  }
  // One reader serves all three lists, so the wrong values found in any of them end up in a single
  // warning.
  StoredJsonReader reader;
  for (const auto& c : ArrayOf(j, "channels")) {
    // Field finds nothing in a value that is not an object, so without this skip a stray number
    // would become a channel with default values.
    if (!c.is_object()) continue;
    NotificationChannel channel;
    reader.Field(c, "id", channel.id);
    reader.Field(c, "name", channel.name);
    reader.Field(c, "description", channel.description);
    reader.Field(c, "importance", channel.importance);
    state.channels.push_back(std::move(channel));
  }
  for (const auto& s : ArrayOf(j, "scheduled"))
    if (auto n = FromJson(s, reader)) state.scheduled.push_back(std::move(*n));
  for (const auto& s : ArrayOf(j, "displayed"))
    if (auto n = FromJson(s, reader)) state.displayed.push_back(std::move(*n));
  reader.LogSetAside(std::string("Notifications: ") + kFileName);
  return true;
}

// Replaces the whole file, so entries that Load dropped and keys it does not know are gone after
// the next save.
bool NotificationScheduler::Save(const State& state) {
  Json j;
  // Made an array explicitly: a default Json is null, and an empty list would be written as null
  // instead of [].
  Json channels = Json::array();
  for (const auto& c : state.channels) {
    Json cj;
    cj["id"] = c.id;
    cj["name"] = c.name;
    cj["description"] = c.description;
    cj["importance"] = c.importance;
    channels.push_back(std::move(cj));
  }
  j["channels"] = std::move(channels);
  Json scheduled = Json::array();
  for (const auto& s : state.scheduled) scheduled.push_back(ToJson(s));
  j["scheduled"] = std::move(scheduled);
  Json displayed = Json::array();
  for (const auto& s : state.displayed) displayed.push_back(ToJson(s));
  j["displayed"] = std::move(displayed);
  std::string error;
  if (DataFolder::WriteText(kFileName, j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n", &error))
    return true;
  Log::Warning(std::string("Notifications: cannot write ") + kFileName + ": " + error);
  return false;
}

// Loads only to report an unreadable file early; the state is thrown away, as later calls load
// their own. The flag is set even on failure, so sending is allowed afterwards.
bool NotificationScheduler::Initialize() {
  initialized_ = true;
  State state;
  std::string error;
  if (Load(state, &error)) return true;
  Log::Warning(std::string("Notifications: cannot read ") + kFileName + " (" + error + "); starting empty");
  return false;
}

bool NotificationScheduler::RegisterNotificationChannel(const NotificationChannel& channel) {
  State state;
  // An unreadable file is treated as empty here, and the Save below then overwrites it with just
  // this channel.
  if (!Load(state, nullptr)) state = State{};
  auto found = std::find_if(state.channels.begin(), state.channels.end(),
                            [&](const NotificationChannel& c) { return c.id == channel.id; });
  if (found != state.channels.end())
    *found = channel;
  else
    state.channels.push_back(channel);
  return Save(state);
}

bool NotificationScheduler::SendNotificationWithExplicitID(const LocalNotification& notification,
                                                           std::string_view channelId, int id, std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (!initialized_) return fail("the scheduler is not initialised");
  State state;
  // With an unreadable file no channel is known, so the call fails below before anything is
  // written.
  if (!Load(state, nullptr)) state = State{};
  const bool known = std::any_of(state.channels.begin(), state.channels.end(),
                                 [&](const NotificationChannel& c) { return c.id == channelId; });
  if (!known) return fail("no channel '" + std::string(channelId) + "'");
  if (notification.repeatIntervalSeconds && *notification.repeatIntervalSeconds <= 0)
    return fail("a repeat interval must be positive");
  // Only the schedule is searched: a notification already on show under this id stays there until
  // TakeDue replaces it or it is cancelled.
  RemoveId(state.scheduled, id);
  state.scheduled.push_back({id, std::string(channelId), notification, 0});
  if (!Save(state)) return fail(std::string("cannot write ") + kFileName);
  return true;
}

void NotificationScheduler::CancelDisplayedNotification(int id) {
  State state;
  // Returning here leaves an unreadable file as it is instead of replacing it with an empty state.
  if (!Load(state, nullptr)) return;
  const size_t before = state.displayed.size();
  RemoveId(state.displayed, id);
  if (state.displayed.size() != before) static_cast<void>(Save(state));  // Save logged a failure
}

void NotificationScheduler::CancelScheduledNotification(int id) {
  State state;
  if (!Load(state, nullptr)) return;
  const size_t before = state.scheduled.size();
  RemoveId(state.scheduled, id);
  if (state.scheduled.size() != before) static_cast<void>(Save(state));  // Save logged a failure
}

void NotificationScheduler::CancelAllNotifications() {
  State state;
  if (!Load(state, nullptr)) state = State{};
  if (state.scheduled.empty() && state.displayed.empty()) return;
  state.scheduled.clear();
  state.displayed.clear();
  static_cast<void>(Save(state));  // Save logged a failure
}

void NotificationScheduler::SetLaunchIntent(std::string intentData) { launchIntent_ = std::move(intentData); }

std::optional<ScheduledNotification> NotificationScheduler::GetLastNotificationIntent() {
  if (!launchIntent_) return std::nullopt;
  ScheduledNotification opened;
  opened.notification.intentData = *launchIntent_;
  // Cleared before the file is read, so the intent is handed over once even if Load fails; the
  // result then carries only the intent data and default values.
  launchIntent_.reset();
  // The reminder on show that carries this intent tells its id, texts and time.
  State state;
  if (Load(state, nullptr))
    for (const auto& s : state.displayed)
      if (s.notification.intentData == opened.notification.intentData) opened = s;
  return opened;
}

std::vector<NotificationChannel> NotificationScheduler::Channels() {
  State state;
  static_cast<void>(Load(state, nullptr));  // an unreadable file lists nothing
  return state.channels;
}

std::vector<ScheduledNotification> NotificationScheduler::Scheduled() {
  State state;
  static_cast<void>(Load(state, nullptr));  // an unreadable file lists nothing
  return state.scheduled;
}

std::vector<ScheduledNotification> NotificationScheduler::Displayed() {
  State state;
  static_cast<void>(Load(state, nullptr));  // an unreadable file lists nothing
  return state.displayed;
}

// Returns what is due at `now`, in schedule order, after recording it as on show. An entry whose
// time equals `now` is due.
std::vector<ScheduledNotification> NotificationScheduler::TakeDue(long long now) {
  State state;
  std::string error;
  if (!Load(state, &error)) {
    Log::Warning(std::string("Notifications: cannot read ") + kFileName + " (" + error + ")");
    return {};
  }
  std::vector<ScheduledNotification> due;
  std::vector<ScheduledNotification> keep;
  for (auto& s : state.scheduled) {
    if (s.notification.fireTime > now) {
      keep.push_back(s);
      continue;
    }
    due.push_back(s);
    if (auto every = s.notification.repeatIntervalSeconds) {
      // With fireTime 100, interval 60 and now 250, steps is 150 / 60 + 1 = 3 and the next time is
      // 280. At now 220, itself a repeat time, it is also 280, so the result lies after `now`.
      // FromJson keeps only positive intervals, so the division is never by zero.
      ScheduledNotification next = s;
      // The next time after now, so a long-off machine shows it once. An
      // interval so long that the next time is beyond the clock's range
      // never comes again.
      const long long steps = (now - s.notification.fireTime) / *every + 1;
      long long ahead = 0;
      if (!__builtin_mul_overflow(steps, *every, &ahead) &&
          !__builtin_add_overflow(next.notification.fireTime, ahead, &next.notification.fireTime))
        keep.push_back(std::move(next));
    }
  }
  // Nothing was taken, so the file need not be written.
  if (due.empty()) return due;
  state.scheduled = std::move(keep);
  for (const auto& s : due) {
    // Keeps one entry per id on show: a repeat replaces its previous showing, along with the
    // `shownAs` recorded for it.
    RemoveId(state.displayed, s.id);
    state.displayed.push_back(s);
  }
  static_cast<void>(Save(state));  // Save logged a failure
  return due;
}

// Meant to follow TakeDue, which puts the entry on the displayed list; an id that is not there
// changes no entry.
void NotificationScheduler::SetShownAs(int id, long long shownAs) {
  State state;
  if (!Load(state, nullptr)) return;
  for (auto& s : state.displayed)
    if (s.id == id) s.shownAs = shownAs;
  static_cast<void>(Save(state));  // Save logged a failure
}

void NotificationScheduler::Reset() {
  initialized_ = false;
  launchIntent_.reset();
}

}  // namespace platform
