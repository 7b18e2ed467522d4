#pragma once
// Frame time. The clock is real in the program and manual in tests and in
// fixed-step runs, so every timing rule can be stepped exactly.
#include <chrono>
#include <memory>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Now() = 0;  // seconds since the clock was made
};

class RealClock final : public Clock {
 public:
  double Now() override;

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class ManualClock final : public Clock {
 public:
  double Now() override { return now_; }
  void Advance(double seconds) { now_ += seconds; }

 private:
  double now_ = 0;
};

class Time {
 public:
  static double deltaTime() { return deltaTime_; }
  static double unscaledDeltaTime() { return unscaledDeltaTime_; }
  static double time() { return time_; }  // game time, scaled
  static double unscaledTime() { return unscaledTime_; }
  static double realtimeSinceStartup();  // read from the clock
  static long frameCount() { return frameCount_; }
  static double timeScale() { return timeScale_; }
  static void SetTimeScale(double s) { timeScale_ = s; }
  static int targetFrameRate() { return targetFrameRate_; }
  static void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }

 private:
  friend class Application;
  static inline double deltaTime_ = 0, unscaledDeltaTime_ = 0, time_ = 0, unscaledTime_ = 0;
  static inline double timeScale_ = 1;
  static inline long frameCount_ = 0;
  static inline int targetFrameRate_ = 60;
};

}  // namespace engine
