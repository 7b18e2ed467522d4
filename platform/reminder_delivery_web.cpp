// The browser build's reminder delivery: the browser's notifications, where
// the player has allowed them. A page can show them only while it is open,
// so the game calls this from its frame loop now and then; a tap on one
// brings the page to the front (the intent is not handed over).
#include "platform/notification_scheduler.h"
#include "platform/reminder_delivery.h"

extern "C" {  // platform/web/pictora_library.js
int pictora_notification_permission();
void pictora_notification_request();
int pictora_notification_show(const char* title, const char* body);
}

namespace platform {

int DeliverDueReminders(const ReminderDelivery&, long long now, std::string& message) {
  if (CurrentReminderPermission() != ReminderPermission::Allowed) {
    // Nothing is taken off the schedule: allowed later, the reminder shows.
    message = "the browser's notifications are not allowed";
    return 1;
  }
  auto& scheduler = NotificationScheduler::Shared();
  // A file that cannot be read was logged; nothing is due then.
  static_cast<void>(scheduler.Initialize());
  const auto due = scheduler.TakeDue(now);
  int failed = 0;
  for (const auto& reminder : due)
    if (!pictora_notification_show(reminder.notification.title.c_str(), reminder.notification.text.c_str())) ++failed;
  message = std::to_string(due.size() - static_cast<size_t>(failed)) + " reminder(s) shown";
  return failed ? 1 : 0;
}

ReminderPermission CurrentReminderPermission() {
  switch (pictora_notification_permission()) {
    case 0:
      return ReminderPermission::Allowed;
    case 1:
      return ReminderPermission::NotAsked;
    default:
      return ReminderPermission::Refused;
  }
}

void AskReminderPermission() { pictora_notification_request(); }

}  // namespace platform
