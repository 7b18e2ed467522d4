#pragma once
// Tweens: animate a value from its current state to an end value over a
// duration, with an ease, a delay, loops (restart or yoyo) and a completion
// callback. A tween belongs to a target object and dies with it. Tweens
// advance once per frame after the routines, on game time.
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"

namespace engine {

enum class Ease {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InExpo,
  OutExpo,
  InOutExpo,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InBounce,
  OutBounce,
};

// Eased fraction of t in [0, 1].
float Evaluate(Ease ease, float t);

inline float LerpValue(float a, float b, float t) { return Lerp(a, b, t); }
inline double LerpValue(double a, double b, float t) { return a + (b - a) * t; }
inline int LerpValue(int a, int b, float t) {
  return static_cast<int>(std::lround(a + (b - a) * static_cast<double>(t)));
}
inline Vec2 LerpValue(Vec2 a, Vec2 b, float t) { return Lerp(a, b, t); }
inline Color LerpValue(Color a, Color b, float t) { return Lerp(a, b, t); }

enum class LoopType { Restart, Yoyo };

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  Tween& SetEase(Ease e) {
    ease_ = e;
    return *this;
  }
  Tween& SetDelay(double seconds) {
    delay_ = seconds;
    return *this;
  }
  // loops: how many times it plays; -1 for ever.
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart) {
    loops_ = loops;
    loopType_ = type;
    return *this;
  }
  Tween& OnComplete(std::function<void()> cb) {
    onComplete_ = std::move(cb);
    return *this;
  }
  Tween& OnUpdate(std::function<void()> cb) {
    onUpdate_ = std::move(cb);
    return *this;
  }
  Tween& SetUnscaledTime(bool unscaled) {
    unscaled_ = unscaled;
    return *this;
  }

  // Stops it; with complete, jumps to the end value and runs the callback.
  void Kill(bool complete = false);
  bool IsActive() const { return active_; }
  double duration() const { return duration_; }

  // Builds a tween; prefer the typed helpers below.
  static std::shared_ptr<Tween> Make(const Object* target, double duration, std::function<void()> captureStart,
                                     std::function<void(float eased)> apply);

  // Advances to the given time; returns false once it has ended.
  bool Advance(double now);
  const Object* targetRaw() const { return targetRaw_; }
  bool unscaled() const { return unscaled_; }

 private:
  void ApplyAt(double elapsedInPlay);
  double TotalDuration() const;
  void Finish(bool runCallback);

  std::weak_ptr<void> target_;
  const Object* targetRaw_ = nullptr;
  bool hasTarget_ = false;
  double duration_ = 0;
  double delay_ = 0;
  int loops_ = 1;
  LoopType loopType_ = LoopType::Restart;
  Ease ease_ = Ease::OutQuad;
  bool unscaled_ = false;
  std::function<void()> captureStart_;
  std::function<void(float)> apply_;
  std::function<void()> onComplete_;
  std::function<void()> onUpdate_;
  double createdScaled_ = 0, createdUnscaled_ = 0;
  bool active_ = true;
  bool started_ = false;
};

using TweenPtr = std::shared_ptr<Tween>;

namespace Tweens {

// From the getter's value at the start (after the delay) to `end`.
template <class T>
TweenPtr To(const Object* target, std::function<T()> getter, std::function<void(T)> setter, T end, double duration) {
  auto start = std::make_shared<T>();
  return Tween::Make(
      target, duration, [start, getter] { *start = getter(); },
      [start, setter, end](float t) { setter(LerpValue(*start, end, t)); });
}

// Every live tween of the target; returns how many were killed.
int Kill(const Object* target, bool complete = false);
void KillAll();
int ActiveCount();
// Advances every tween; called by the frame loop.
void Step();

}  // namespace Tweens

}  // namespace engine
