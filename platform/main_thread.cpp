/*
 * Holds delayed tasks in one unsorted list and runs those due whenever RunDue advances the clock.
 * Post measures delays from that clock, not from real time.
 */
#include "platform/main_thread.h"

#include <utility>
#include <vector>

namespace platform {

namespace {
struct Task {
  double due;
  unsigned long long order;
  std::function<void()> run;
};
struct Queue {
  std::vector<Task> tasks;
  double now = 0;
  unsigned long long nextOrder = 0;
};
Queue& TheQueue() {
  static Queue queue;
  return queue;
}
}  // namespace

void MainThread::Post(std::function<void()> task, double delaySeconds) {
  if (!task) return;
  Queue& q = TheQueue();
  q.tasks.push_back({q.now + (delaySeconds > 0 ? delaySeconds : 0), q.nextOrder++, std::move(task)});
}

void MainThread::RunDue(double now) {
  Queue& q = TheQueue();
  // The clock never runs backwards here; an earlier time leaves it unchanged.
  if (now > q.now) q.now = now;
  for (;;) {
    // The earliest due task, by due time and then posting order.
    size_t pick = q.tasks.size();
    for (size_t i = 0; i < q.tasks.size(); ++i) {
      const Task& t = q.tasks[i];
      // The tolerance lets a task run despite rounding in the summed times.
      if (t.due > q.now + 1e-9) continue;
      if (pick == q.tasks.size() || t.due < q.tasks[pick].due ||
          (t.due == q.tasks[pick].due && t.order < q.tasks[pick].order))
        pick = i;
    }
    if (pick == q.tasks.size()) return;
    // Moved out and erased before the call, because the task may post or clear and so invalidate
    // references into the vector.
    std::function<void()> run = std::move(q.tasks[pick].run);
    q.tasks.erase(q.tasks.begin() + static_cast<std::ptrdiff_t>(pick));
    run();
  }
}

void MainThread::Clear() {
  Queue& q = TheQueue();
  q.tasks.clear();
  q.now = 0;
}

size_t MainThread::PendingCount() { return TheQueue().tasks.size(); }

}  // namespace platform
