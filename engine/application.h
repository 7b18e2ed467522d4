#pragma once
// The frame loop. One frame, in order: clock, network step and the device
// services' completions (platform::MainThread), input
// events, scene loading, Start of new components, Update, routines waiting
// for the next frame / seconds / a condition, tweens, layout, drawing,
// routines waiting for the end of the frame, deferred destruction.
#include <functional>
#include <memory>

#include "engine/event.h"
#include "engine/time.h"

namespace engine {

class Application {
 public:
  static Application& Get();

  // Real clock by default; a manual clock makes every frame exactly dt long.
  void UseRealClock();
  ManualClock& UseManualClock();
  ManualClock* manualClock() { return manual_; }

  // One frame. With a manual clock, advances it by dt first.
  void Step(double dt = 0);

  // Hooks the interface and drawing layers install.
  std::function<void()> layoutPass;
  std::function<void()> drawPass;
  std::function<void()> networkStep;  // defaults to the shared HTTP client

  void Quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  void SetFocus(bool focus);
  bool hasFocus() const { return hasFocus_; }

  // Tears every scene, routine, tween and timer down (between tests).
  void Reset();
  double clockNow() { return clock_->Now(); }
  // Raised at the end of Reset, for state kept in statics.
  Event<> onReset;

 private:
  Application();
  std::unique_ptr<Clock> clock_;
  ManualClock* manual_ = nullptr;
  double lastNow_ = 0;
  bool quitRequested_ = false;
  bool hasFocus_ = true;
};

}  // namespace engine
