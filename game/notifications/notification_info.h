#pragma once
// What a notification says and when: `ANotificationInfo` and its one kind,
// `DailyRegularNotification`, the reminder that invites the player back to
// the current level.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "engine/event.h"
#include "game/core/date_time.h"
#include "game/core/seams.h"

namespace game {

// The value is also the notification's id on the device.
enum class NotificationType : int32_t { DAILY_REGULAR_ID = 1 };

// The notification the app was opened through, as the scheduler reports it.
struct NotificationIntent {
  std::string Data;
  DateTime FireTime;  // the no-date value when the scheduler does not know it
};

class ANotificationInfo {
 public:
  // A repeat interval in ticks; the smallest value means "does not repeat".
  static constexpr int64_t NO_REPEAT = std::numeric_limits<int64_t>::min();

  virtual ~ANotificationInfo() = default;
  virtual NotificationType Type() const = 0;
  virtual std::string Header() const = 0;
  virtual std::string Message() const = 0;
  virtual int64_t RepeatInterval() const = 0;
  // The no-date value (DateTime()) means that nothing is scheduled.
  virtual DateTime GetNextPushTime() const = 0;
  virtual std::string IntentData() const = 0;
  virtual void CheckIntentDataOnEnter(const std::optional<NotificationIntent>& /*intent*/) {}
};

class DailyRegularNotification : public ANotificationInfo {
 public:
  static constexpr const char* LAST_INTENT_KEY = "lastNotificationIntentData";
  static constexpr int HOURS_AFTER_LEAVING = 4;
  static constexpr int FIRST_HOUR = 10;  // reminders come from 10:00
  static constexpr int LAST_HOUR = 20;   // to 20:59

  // The app was opened through a notification.
  static inline engine::Event<>& AppLaunchedFromNotification = seams::AppLaunchedFromNotification;
  // As above, and the current level differs from the one stored at the
  // previous such opening.
  static inline engine::Event<> AppLaunchedFromNotificationWithNewLevel;

  NotificationType Type() const override { return NotificationType::DAILY_REGULAR_ID; }
  std::string Header() const override;
  std::string Message() const override;
  int64_t RepeatInterval() const override { return NO_REPEAT; }
  DateTime GetNextPushTime() const override;
  std::string IntentData() const override;
  void CheckIntentDataOnEnter(const std::optional<NotificationIntent>& intent) override;

  // The rule of GetNextPushTime for a current time: now + 4 hours, moved
  // into 10:00 to 20:59 (10:00 the same day when earlier, 10:00 the next
  // day when later).
  static DateTime NextPushTimeAfter(const DateTime& now);
};

}  // namespace game
