#pragma once
// How notifications are scheduled: `ANotificationManager` over a list of
// notification kinds, `AndroidNotificationManager` its implementation over
// the device's local notification scheduler (platform::NotificationScheduler),
// and `NotificationsManager`, which ties them to the app's focus changes.
#include <memory>
#include <string>
#include <vector>

#include "game/core/mono_singleton.h"
#include "game/notifications/notification_info.h"

namespace game {

using NotificationList = std::vector<std::shared_ptr<ANotificationInfo>>;

class ANotificationManager {
 public:
  explicit ANotificationManager(NotificationList notifications) : allNotifications(std::move(notifications)) {}
  virtual ~ANotificationManager() = default;

  NotificationList allNotifications;

  virtual void Initialize() = 0;
  // False with a reason in `error` when the scheduler refused it.
  virtual bool ScheduleNotification(const ANotificationInfo& info, const DateTime& pushTime, std::string& error) = 0;
  virtual void CancelNotification(const ANotificationInfo* info) = 0;
  virtual void CancelAll();

  void TryScheduleNotification(const ANotificationInfo* info);
  void ScheduleAll();
  ANotificationInfo* GetNotificationInfoByType(NotificationType type) const;
};

class AndroidNotificationManager : public ANotificationManager {
 public:
  static constexpr const char* ANDROID_CHANEL_ID = "channel_id";
  static constexpr const char* LARGE_ICON = "icon_large";
  static constexpr const char* SMALL_ICON = "icon_small";
  static constexpr int HIGH_IMPORTANCE = 4;

  using ANotificationManager::ANotificationManager;

  void Initialize() override;
  bool ScheduleNotification(const ANotificationInfo& info, const DateTime& pushTime, std::string& error) override;
  void CancelNotification(const ANotificationInfo* info) override;
  void CancelAll() override;
};

class NotificationsManager : public engine::Behaviour {
 public:
  NotificationsManager();

  NotificationList allNotifications;
  std::unique_ptr<ANotificationManager> notificationManager;

  void Awake() override;
  void Start() override;
  void OnApplicationFocus(bool hasFocus) override;
  void OnApplicationQuit() override;

 private:
  void CheckIntent();
  bool _started = false;
};

}  // namespace game
