#pragma once
// Shows the reminders that are due through the desktop's notification
// service (libnotify over the session bus). A reminder's action starts the
// game again with the reminder's intent; a reminder that the game cancels
// meanwhile is taken off the screen.
#include <string>
#include <vector>

namespace platform {

struct ReminderDelivery {
  // The program a reminder's action starts, with the arguments that come
  // before "--notification-intent DATA" (the data folder, ...).
  std::string programPath;
  std::vector<std::string> programArguments;
  // How long to wait for the player to answer the reminders on show; 0
  // returns as soon as they are shown.
  double waitSeconds = 600;
};

// Shows every reminder due at `now` (device-local seconds, as the scheduler
// keeps them). Returns 0 when every due reminder was shown (or none was
// due) and 1 when the notification service cannot be reached, with a line
// for the player in `message` either way.
int DeliverDueReminders(const ReminderDelivery& delivery, long long now, std::string& message);

// Whether the device lets the game show reminders: always on the desktop; in
// the browser, the player's answer to its notification question.
enum class ReminderPermission { Allowed, NotAsked, Refused };
ReminderPermission CurrentReminderPermission();
// Asks the player where the device needs an answer first (the browser asks
// only right after a tap); nothing on the desktop.
void AskReminderPermission();

}  // namespace platform
