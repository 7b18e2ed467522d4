#pragma once
// The local notification scheduler, our own. Channels, scheduled reminders
// and the reminders on show are kept in "notifications.json" in the data
// folder, read again before every change so that the game and the reminder
// deliverer (`pictora --deliver-reminders`, which shows what is due through
// the desktop's notification service) can share it. The notification the
// game was opened through is the one the program was started with
// (`--notification-intent DATA`); it is handed over once.
// Times are the device's local wall clock in seconds since
// 1970-01-01 00:00:00, taken without time-zone conversion.
// Not thread-safe: the main thread owns it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct NotificationChannel {
  std::string id;
  std::string name;
  std::string description;
  int importance = 3;  // 3 is the default; 4 is high
};

struct LocalNotification {
  std::string title;
  std::string text;
  long long fireTime = 0;
  std::optional<long long> repeatIntervalSeconds;  // none: shown once
  std::string smallIcon;
  std::string largeIcon;
  std::string intentData;
};

struct ScheduledNotification {
  int id = 0;
  std::string channel;
  LocalNotification notification;
  long long shownAs = 0;  // on show: the desktop service's id, 0 if unknown
};

class NotificationScheduler {
 public:
  static constexpr const char* kFileName = "notifications.json";
  static NotificationScheduler& Shared();

  // Reads the file; false (and a warning) when it cannot be read or parsed,
  // in which case the scheduler starts empty.
  [[nodiscard]] bool Initialize();
  bool initialized() const { return initialized_; }
  [[nodiscard]] bool RegisterNotificationChannel(const NotificationChannel& channel);
  // Schedules `notification` under `id` on a registered channel, replacing
  // any scheduled one with that id. False with a reason in `error`.
  [[nodiscard]] bool SendNotificationWithExplicitID(const LocalNotification& notification, std::string_view channelId,
                                                    int id, std::string* error = nullptr);
  void CancelDisplayedNotification(int id);
  void CancelScheduledNotification(int id);
  void CancelAllNotifications();
  // The notification the app was opened through, once; none afterwards and
  // when it was not opened through one.
  std::optional<ScheduledNotification> GetLastNotificationIntent();

  // The program was started through a reminder carrying `intentData`.
  void SetLaunchIntent(std::string intentData);

  std::vector<NotificationChannel> Channels();
  std::vector<ScheduledNotification> Scheduled();
  std::vector<ScheduledNotification> Displayed();
  // For the deliverer: takes every scheduled notification due at `now` off
  // the schedule (a repeating one is scheduled again one interval on) and
  // records it as on show.
  std::vector<ScheduledNotification> TakeDue(long long now);
  // Records the desktop service's id of a notification on show.
  void SetShownAs(int id, long long shownAs);

  // Forgets everything in memory (between tests); the file stays.
  void Reset();

  // "2026-12-23T20:59:00" for the seconds, and back (nullopt when invalid).
  static std::string FormatTime(long long seconds);
  [[nodiscard]] static std::optional<long long> ParseTime(std::string_view text);

 private:
  struct State {
    std::vector<NotificationChannel> channels;
    std::vector<ScheduledNotification> scheduled;
    std::vector<ScheduledNotification> displayed;
  };
  // False when the file exists but cannot be read or parsed (`state` is
  // then empty); a missing file is an empty state.
  [[nodiscard]] bool Load(State& state, std::string* error);
  // False (with a warning on the log) when the file could not be written.
  [[nodiscard]] bool Save(const State& state);

  bool initialized_ = false;
  std::optional<std::string> launchIntent_;
};

}  // namespace platform
