#pragma once
// The service's clock: the system clock plus an offset that only the test
// clock endpoint (enabled by --test-clock) moves.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace server {

class Clock {
 public:
  // Unix seconds with fraction.
  double Now() const {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count() + offset_.load(std::memory_order_relaxed);
  }
  int64_t NowSeconds() const { return static_cast<int64_t>(std::floor(Now())); }
  void SetOffset(double seconds) { offset_.store(seconds, std::memory_order_relaxed); }
  double offset() const { return offset_.load(std::memory_order_relaxed); }

 private:
  std::atomic<double> offset_{0.0};
};

// Whole UTC days since 1970-01-01 of a Unix time in seconds.
inline int64_t UtcDay(int64_t unix_seconds) {
  return unix_seconds >= 0 ? unix_seconds / 86400 : -((-unix_seconds + 86399) / 86400);
}

}  // namespace server
