/*
 * Shows each due reminder as a desktop notification and, when a wait is asked for, runs a GLib
 * main loop that answers the player and follows the scheduler. DeliverDueReminders takes the due
 * reminders, builds a Shown and an ActionContext for each, and hands the context to the libnotify
 * callbacks. OnAction starts the game, OnClosed and CheckCancelled mark reminders as no longer
 * open, and the loop ends once none is open or StopWaiting fires. They share one Session on the
 * stack of DeliverDueReminders, so no callback may run after that call returns.
 */
#include "platform/reminder_delivery.h"

#include <libnotify/notify.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <memory>

#include "platform/log.h"
#include "platform/notification_scheduler.h"

// POSIX leaves this declaration to the program. StartGame passes it on, so the game inherits this
// process's environment.
extern char** environ;

namespace platform {

namespace {

constexpr const char* kAppName = "Pictora Quest";

struct Shown {
  int id = 0;
  std::string intentData;
  NotifyNotification* notification = nullptr;
  // Cleared when showing fails, when the notification closes or when the game cancels it; the wait
  // ends when no entry has it set.
  bool open = true;
};

struct Session {
  const ReminderDelivery* delivery = nullptr;
  // Held by pointer so that each Shown keeps its address while the vector grows: the
  // ActionContexts point at them.
  std::vector<std::unique_ptr<Shown>> shown;
  GMainLoop* loop = nullptr;
  int started = 0;
  bool timedOut = false;
};

// Starts the game with the reminder's intent, without a shell.
bool StartGame(const ReminderDelivery& delivery, const std::string& intentData) {
  std::vector<std::string> args;
  args.push_back(delivery.programPath);
  args.insert(args.end(), delivery.programArguments.begin(), delivery.programArguments.end());
  args.push_back("--notification-intent");
  args.push_back(intentData);
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, so `args` must be complete before this loop; a
  // later push_back could move the strings.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number itself. The pid is not kept, because DeliverDueReminders
  // reaps with waitpid(-1).
  const int rc = posix_spawn(&pid, delivery.programPath.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    Log::Error("Reminders: cannot start " + delivery.programPath);
    return false;
  }
  return true;
}

void QuitWhenAllClosed(Session& session) {
  const bool anyOpen = std::any_of(session.shown.begin(), session.shown.end(), [](auto& s) { return s->open; });
  // Without a wait there is no loop, and `loop` is null.
  if (!anyOpen && session.loop) g_main_loop_quit(session.loop);
}

struct ActionContext {
  Session* session;
  Shown* shown;
};

void OnAction(NotifyNotification* notification, char* /*action*/, gpointer data) {
  auto* context = static_cast<ActionContext*>(data);
  if (StartGame(*context->session->delivery, context->shown->intentData)) ++context->session->started;
  // The close comes back as the "closed" signal, so OnClosed does the bookkeeping and may end the
  // loop.
  notify_notification_close(notification, nullptr);
}

void OnClosed(NotifyNotification* /*notification*/, gpointer data) {
  auto* context = static_cast<ActionContext*>(data);
  context->shown->open = false;
  // Closed on screen: no longer on show for the game either.
  NotificationScheduler::Shared().CancelDisplayedNotification(context->shown->id);
  QuitWhenAllClosed(*context->session);
}

// Takes reminders that the game cancelled off the screen.
gboolean CheckCancelled(gpointer data) {
  auto* session = static_cast<Session*>(data);
  const auto displayed = NotificationScheduler::Shared().Displayed();
  for (auto& s : session->shown) {
    if (!s->open) continue;
    const bool still = std::any_of(displayed.begin(), displayed.end(), [&](auto& d) { return d.id == s->id; });
    if (!still) {
      // Marked before the close is requested, so the check below counts it at once instead of
      // waiting for the "closed" signal.
      s->open = false;
      notify_notification_close(s->notification, nullptr);
    }
  }
  QuitWhenAllClosed(*session);
  // Keeps the timer running, which is why DeliverDueReminders removes it after the loop.
  return G_SOURCE_CONTINUE;
}

gboolean StopWaiting(gpointer data) {
  auto* session = static_cast<Session*>(data);
  // Returning G_SOURCE_REMOVE destroys this timer; the flag keeps DeliverDueReminders from
  // removing it a second time.
  session->timedOut = true;
  g_main_loop_quit(session->loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

int DeliverDueReminders(const ReminderDelivery& delivery, long long now, std::string& message) {
  auto& scheduler = NotificationScheduler::Shared();
  // A file that cannot be read was logged; nothing is due then.
  static_cast<void>(scheduler.Initialize());
  if (!notify_init(kAppName)) {
    message = "the desktop's notification service cannot be reached";
    return 1;
  }
  char *name = nullptr, *vendor = nullptr, *version = nullptr, *spec = nullptr;
  // Needs an answer from the server itself, which notify_init alone does not prove. It comes
  // before TakeDue, so that without a service the reminders stay on the schedule.
  if (!notify_get_server_info(&name, &vendor, &version, &spec)) {
    notify_uninit();
    message = "the desktop's notification service cannot be reached";
    return 1;
  }
  g_free(name);
  g_free(vendor);
  g_free(version);
  g_free(spec);

  const auto due = scheduler.TakeDue(now);
  if (due.empty()) {
    notify_uninit();
    message = "no reminder is due";
    return 0;
  }

  Session session;
  session.delivery = &delivery;
  std::vector<std::unique_ptr<ActionContext>> contexts;
  int failed = 0;
  for (const auto& reminder : due) {
    auto shown = std::make_unique<Shown>();
    shown->id = reminder.id;
    shown->intentData = reminder.notification.intentData;
    shown->notification =
        notify_notification_new(reminder.notification.title.c_str(), reminder.notification.text.c_str(), nullptr);
    notify_notification_set_app_name(shown->notification, kAppName);
    notify_notification_set_urgency(shown->notification, NOTIFY_URGENCY_NORMAL);
    // libnotify gets only a raw pointer to the context, so `contexts` and `session` must outlive
    // the loop.
    auto context = std::make_unique<ActionContext>(ActionContext{&session, shown.get()});
    notify_notification_add_action(shown->notification, "default", "Play", OnAction, context.get(), nullptr);
    g_signal_connect(shown->notification, "closed", G_CALLBACK(OnClosed), context.get());
    GError* error = nullptr;
    if (!notify_notification_show(shown->notification, &error)) {
      Log::Error(std::string("Reminders: cannot show a reminder: ") + (error ? error->message : "unknown error"));
      if (error) g_error_free(error);
      shown->open = false;
      ++failed;
    } else {
      gint serverId = 0;
      // The server gives out the id when it shows the notification, so it can be read only after a
      // successful show.
      g_object_get(shown->notification, "id", &serverId, nullptr);
      scheduler.SetShownAs(reminder.id, serverId);
    }
    session.shown.push_back(std::move(shown));
    contexts.push_back(std::move(context));
  }

  // If every reminder failed to show, nothing could be answered and the wait is skipped.
  if (delivery.waitSeconds > 0 && failed < static_cast<int>(due.size())) {
    session.loop = g_main_loop_new(nullptr, FALSE);
    const guint check = g_timeout_add(1000, CheckCancelled, &session);
    const guint stop = g_timeout_add(static_cast<guint>(delivery.waitSeconds * 1000), StopWaiting, &session);
    g_main_loop_run(session.loop);
    g_source_remove(check);
    if (!session.timedOut) g_source_remove(stop);
    g_main_loop_unref(session.loop);
    session.loop = nullptr;
  }
  for (auto& s : session.shown) g_object_unref(s->notification);
  notify_uninit();
  // Reap games that were started and have already ended; the rest run on.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {}

  // A partial failure still reports what was shown: 3 due with 1 failed gives "2 reminder(s)
  // shown" and a return value of 1.
  message = std::to_string(due.size() - static_cast<size_t>(failed)) + " reminder(s) shown";
  if (session.started) message += ", " + std::to_string(session.started) + " opened";
  return failed ? 1 : 0;
}

ReminderPermission CurrentReminderPermission() { return ReminderPermission::Allowed; }

void AskReminderPermission() {}

}  // namespace platform
