/*
 * Turns clock readings into frame times and runs the engine's shared subsystems once per Step.
 * Each frame's length is the reading minus lastNow_, so switching clocks also resets lastNow_.
 * Empty hooks are skipped, and the constructor fills only networkStep. Reset leaves the hooks
 * installed.
 */
#include "engine/application.h"

#include "engine/input.h"
#include "engine/scene.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "platform/http.h"
#include "platform/main_thread.h"

namespace engine {

Application& Application::Get() {
  static Application app;
  return app;
}

Application::Application() : clock_(std::make_unique<RealClock>()) {
  networkStep = [] { platform::HttpClient::Shared().Step(); };
}

void Application::UseRealClock() {
  clock_ = std::make_unique<RealClock>();
  manual_ = nullptr;
  // Without this the next Step would count the gap between two unrelated clocks as one frame.
  lastNow_ = clock_->Now();
}

// The reference lasts until the next clock switch, and Reset is one too.
ManualClock& Application::UseManualClock() {
  auto clock = std::make_unique<ManualClock>();
  manual_ = clock.get();
  clock_ = std::move(clock);
  lastNow_ = 0;
  return *manual_;
}

void Application::Step(double dt) {
  if (manual_) manual_->Advance(dt);
  const double now = clock_->Now();
  const double unscaled = now - lastNow_;
  lastNow_ = now;
  Time::unscaledDeltaTime_ = unscaled;
  // If the clock moved 0.02 at scale 0.5, deltaTime_ is 0.01; at scale 0, time_ stands still while
  // unscaledTime_ runs on.
  Time::deltaTime_ = unscaled * Time::timeScale_;
  Time::unscaledTime_ += unscaled;
  Time::time_ += Time::deltaTime_;
  ++Time::frameCount_;

  World& world = World::Get();
  if (networkStep) networkStep();
  platform::MainThread::RunDue(now);
  Input::BeginFrame();
  SceneManager::StepLoading();
  world.RunStarts();
  world.RunUpdates();
  world.RunRoutines(false);
  Tweens::Step();
  if (layoutPass) layoutPass();
  if (drawPass) drawPass();
  world.RunRoutines(true);
  // A scene released during this frame replaces the old one before the
  // next frame begins, laid out already: the next frame's input, handled
  // before its layout, then finds the new scene's controls.
  if (SceneManager::StepLoading(true) && layoutPass) layoutPass();
  world.RunDestruction();
}

void Application::SetFocus(bool focus) {
  // Repeated reports of the same state send no second message.
  if (focus == hasFocus_) return;
  hasFocus_ = focus;
  World::Get().SendFocus(focus);
}

void Application::Reset() {
  SceneManager::Reset();
  World::Get().Reset();
  Tweens::KillAll();
  Input::Reset();
  platform::MainThread::Clear();
  Time::deltaTime_ = Time::unscaledDeltaTime_ = Time::time_ = Time::unscaledTime_ = 0;
  Time::frameCount_ = 0;
  Time::timeScale_ = 1;
  quitRequested_ = false;
  hasFocus_ = true;
  if (manual_)
    UseManualClock();
  else
    UseRealClock();
  // Comes last, so listeners find time, flags and clock already reset.
  onReset.Invoke();
}

}  // namespace engine
