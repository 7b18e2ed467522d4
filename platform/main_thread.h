#pragma once
// The main thread's queue of device-service completions: the ad service's
// loads, the analytics readiness answer and the like are posted here and run
// by the frame loop, so they reach the game where it may start routines and
// raise events. Not thread-safe: post from the main thread only.
#include <functional>

namespace platform {

class MainThread {
 public:
  // Runs `task` in the first RunDue whose time has reached the time of the
  // last RunDue plus `delaySeconds`. Tasks due together run in posting order.
  static void Post(std::function<void()> task, double delaySeconds = 0);
  // Runs every task due at `now` (seconds on the frame loop's clock),
  // including those that the tasks post with no delay.
  static void RunDue(double now);
  // Drops every waiting task and restarts the clock at 0 (between tests).
  static void Clear();
  static size_t PendingCount();
};

}  // namespace platform
