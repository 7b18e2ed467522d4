/*
 * Schedules local notifications when the player leaves the app and cancels them when the player
 * returns. NotificationsManager owns the list of kinds and reacts to focus and quit;
 * ANotificationManager walks that list and leaves the device calls to its Android subclass, which
 * goes through the process-wide scheduler. On start and on regained focus the kinds are also told
 * whether an opened notification brought the player in. Awake has to run before Start, which uses
 * the manager created there.
 */
#include "game/notifications/notification_manager.h"

#include "engine/application.h"
#include "engine/debug.h"
#include "engine/scene.h"
#include "platform/notification_scheduler.h"

namespace game {

namespace {
platform::NotificationScheduler& Scheduler() { return platform::NotificationScheduler::Shared(); }
}  // namespace

// ANotificationManager.

void ANotificationManager::TryScheduleNotification(const ANotificationInfo* info) {
  if (!info) return;
  const DateTime pushTime = info->GetNextPushTime();
  // A default-constructed DateTime means that this kind has no next push.
  if (pushTime == DateTime()) return;
  std::string error;
  if (!ScheduleNotification(*info, pushTime, error)) engine::Debug::Log("Can t chedule " + error);
}

void ANotificationManager::ScheduleAll() {
  for (const auto& info : allNotifications) TryScheduleNotification(info.get());
}

void ANotificationManager::CancelAll() {
  for (const auto& info : allNotifications) CancelNotification(info.get());
}

ANotificationInfo* ANotificationManager::GetNotificationInfoByType(NotificationType type) const {
  for (const auto& info : allNotifications)
    if (info && info->Type() == type) return info.get();
  return nullptr;
}

// AndroidNotificationManager.

void AndroidNotificationManager::Initialize() {
  // A file that cannot be read was logged; the scheduler starts empty.
  static_cast<void>(Scheduler().Initialize());
  if (!Scheduler().RegisterNotificationChannel(
          {ANDROID_CHANEL_ID, "Notifications Channel", "Generic notifications", HIGH_IMPORTANCE}))
    engine::Debug::LogWarning("The notification channel could not be stored");
}

bool AndroidNotificationManager::ScheduleNotification(const ANotificationInfo& info, const DateTime& pushTime,
                                                      std::string& error) {
  platform::LocalNotification n;
  n.title = info.Header();
  n.text = info.Message();
  n.fireTime = static_cast<long long>(TimeConverter::DateTimeToDouble(pushTime));
  // The interval is held in ticks and passed on in seconds: 86400 * TicksPerSecond becomes 86400,
  // one day. Without a repeat the field keeps its default.
  if (info.RepeatInterval() != ANotificationInfo::NO_REPEAT)
    n.repeatIntervalSeconds = info.RepeatInterval() / DateTime::TicksPerSecond;
  n.smallIcon = SMALL_ICON;
  n.largeIcon = LARGE_ICON;
  n.intentData = info.IntentData();
  // The number of the type serves as the notification id. CancelNotification derives the id the
  // same way, so the two must stay in step, and two infos of one type would share an id.
  return Scheduler().SendNotificationWithExplicitID(n, ANDROID_CHANEL_ID, static_cast<int>(info.Type()), &error);
}

void AndroidNotificationManager::CancelNotification(const ANotificationInfo* info) {
  if (!info) return;
  const int id = static_cast<int>(info->Type());
  // The notification may already be on display or still be waiting, so both forms are cancelled.
  Scheduler().CancelDisplayedNotification(id);
  Scheduler().CancelScheduledNotification(id);
}

void AndroidNotificationManager::CancelAll() {
  Scheduler().CancelAllNotifications();
  ANotificationManager::CancelAll();
}

// NotificationsManager.

NotificationsManager::NotificationsManager() {
  allNotifications.push_back(std::make_shared<DailyRegularNotification>());
  // The scheduler is process-wide; a new run (the engine's reset between
  // tests) finds it as a new app start would.
  static const bool hooked = [] {
    // The static initialiser runs once per process, so several managers still add a single
    // subscription. The callback captures nothing and does not depend on this object's lifetime.
    engine::Application::Get().onReset.Subscribe([] { Scheduler().Reset(); });
    return true;
  }();
  static_cast<void>(hooked);
}

void NotificationsManager::Awake() {
  engine::DontDestroyOnLoad(gameObject());
  // The manager gets its own copy of the list, though both lists point to the same info objects. A
  // kind added here later would not reach the manager.
  notificationManager = std::make_unique<AndroidNotificationManager>(allNotifications);
}

void NotificationsManager::Start() {
  notificationManager->Initialize();
  notificationManager->CancelAll();
  CheckIntent();
  _started = true;
}

void NotificationsManager::OnApplicationFocus(bool hasFocus) {
  // Focus events that arrive before Start are ignored, so nothing is scheduled before Initialize
  // has registered the channel. Start does the cancelling and the intent check for that launch
  // itself.
  if (!notificationManager || !_started) return;
  if (hasFocus) {
    notificationManager->CancelAll();
    CheckIntent();
  } else {
    notificationManager->ScheduleAll();
  }
}

void NotificationsManager::OnApplicationQuit() {
  if (notificationManager) notificationManager->ScheduleAll();
}

void NotificationsManager::CheckIntent() {
  // Stays empty when no opened notification is reported; the kinds are told in that case too.
  std::optional<NotificationIntent> intent;
  if (auto opened = Scheduler().GetLastNotificationIntent()) {
    intent = NotificationIntent{opened->notification.intentData, DateTime()};
    // A fire time of 0 leaves FireTime at the default DateTime.
    if (opened->notification.fireTime)
      intent->FireTime = TimeConverter::SecondsToDateTime(static_cast<double>(opened->notification.fireTime));
  }
  for (const auto& info : allNotifications)
    if (info) info->CheckIntentDataOnEnter(intent);
}

}  // namespace game
