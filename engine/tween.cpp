/*
 * Runs tweens, which carry a value from start to end over time. Tween::Make puts each one in a
 * shared list, and Tweens::Step advances them on scaled or unscaled time and then removes the
 * inactive ones. Advance handles the delay, start and finish; ApplyAt turns elapsed time into a
 * loop and a fraction, eases it with Evaluate and passes the result to the tween's apply function.
 */
#include "engine/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/time.h"

namespace engine {

namespace {
constexpr float kPi = std::numbers::pi_v<float>;

float OutBounce(float t) {
  const float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

std::vector<TweenPtr>& All() {
  static std::vector<TweenPtr> tweens;
  return tweens;
}
}  // namespace

// Input is held to 0..1, but the result can leave that range for the Back and Elastic curves:
// InBack at 0.5 gives about -0.088. Apply functions must accept such values.
float Evaluate(Ease ease, float t) {
  t = std::clamp(t, 0.f, 1.f);
  const float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine:
      return std::sin(t * kPi / 2);
    case Ease::InOutSine:
      return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.f) / 2;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic:
      return 1 - std::pow(1 - t, 3.f);
    case Ease::InOutCubic:
      return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.f) / 2;
    case Ease::InQuart:
      return t * t * t * t;
    case Ease::OutQuart:
      return 1 - std::pow(1 - t, 4.f);
    case Ease::InOutQuart:
      return t < 0.5f ? 8 * t * t * t * t : 1 - std::pow(-2 * t + 2, 4.f) / 2;
    case Ease::InExpo:
      // The power gives about 0.001 at t = 0, so the end point is returned exactly; the other Expo
      // and Elastic cases do likewise.
      return t == 0 ? 0 : std::pow(2.f, 10 * t - 10);
    case Ease::OutExpo:
      return t == 1 ? 1 : 1 - std::pow(2.f, -10 * t);
    case Ease::InOutExpo:
      if (t == 0 || t == 1) return t;
      return t < 0.5f ? std::pow(2.f, 20 * t - 10) / 2 : (2 - std::pow(2.f, -20 * t + 10)) / 2;
    case Ease::InBack:
      return c3 * t * t * t - c1 * t * t;
    case Ease::OutBack:
      return 1 + c3 * std::pow(t - 1, 3.f) + c1 * std::pow(t - 1, 2.f);
    case Ease::InOutBack:
      return t < 0.5f ? (std::pow(2 * t, 2.f) * ((c2 + 1) * 2 * t - c2)) / 2
                      : (std::pow(2 * t - 2, 2.f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
    case Ease::InElastic:
      if (t == 0 || t == 1) return t;
      return -std::pow(2.f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * (2 * kPi / 3));
    case Ease::OutElastic:
      if (t == 0 || t == 1) return t;
      return std::pow(2.f, -10 * t) * std::sin((t * 10 - 0.75f) * (2 * kPi / 3)) + 1;
    case Ease::InBounce:
      return 1 - OutBounce(1 - t);
    case Ease::OutBounce:
      return OutBounce(t);
  }
  return t;
}

TweenPtr Tween::Make(const Object* target, double duration, std::function<void()> captureStart,
                     std::function<void(float)> apply) {
  // The target is watched through its life token, so the tween does not keep it alive. hasTarget_
  // tells a tween made without a target from one whose target has gone.
  auto t = std::make_shared<Tween>();
  if (target) {
    t->target_ = target->LifeToken();
    t->targetRaw_ = target;
    t->hasTarget_ = true;
  }
  t->duration_ = std::max(0.0, duration);
  // Both start times are kept because Advance picks one by the tween's unscaled flag.
  t->createdScaled_ = Time::time();
  t->createdUnscaled_ = Time::unscaledTime();
  t->captureStart_ = std::move(captureStart);
  t->apply_ = std::move(apply);
  All().push_back(t);
  return t;
}

// Negative loops mean endless, and 0 counts as one loop.
double Tween::TotalDuration() const {
  return loops_ < 0 ? std::numeric_limits<double>::infinity() : duration_ * std::max(1, loops_);
}

void Tween::ApplyAt(double elapsed) {
  const double total = TotalDuration();
  int loop = 0;
  double fraction = 1;
  // At the end the last loop is shown at fraction 1 instead of the first instant of a next loop.
  if (elapsed >= total || duration_ <= 0) {
    loop = loops_ < 0 ? 0 : std::max(1, loops_) - 1;
  } else {
    // With a duration of 2, 3 loops and 5 seconds elapsed, loop is 2 and fraction is (5 - 4) / 2 =
    // 0.5.
    loop = static_cast<int>(std::floor(elapsed / duration_));
    fraction = (elapsed - loop * duration_) / duration_;
  }
  // Odd loops run backwards, so a yoyo of 2 loops finishes at its start value.
  if (loopType_ == LoopType::Yoyo && loop % 2 == 1) fraction = 1 - fraction;
  apply_(Evaluate(ease_, static_cast<float>(fraction)));
}

bool Tween::Advance(double now) {
  if (!active_) return false;
  if (hasTarget_ && target_.expired()) {
    active_ = false;
    return false;
  }
  const double elapsed = now - (unscaled_ ? createdUnscaled_ : createdScaled_);
  if (elapsed + 1e-9 < delay_) return true;
  // The start is captured when the delay is over, so changes made to the target during the delay
  // are taken into account.
  if (!started_) {
    started_ = true;
    if (captureStart_) captureStart_();
  }
  const double inPlay = elapsed - delay_;
  // The small margin keeps rounding in summed frame times from costing an extra frame. A long
  // frame that overshoots still lands on the final value.
  if (inPlay + 1e-9 >= TotalDuration()) {
    ApplyAt(TotalDuration());
    Finish(true);
    return false;
  }
  ApplyAt(inPlay);
  if (onUpdate_) onUpdate_();
  // The update callback may have killed this tween, so the flag is read again.
  return active_;
}

void Tween::Finish(bool runCallback) {
  // Cleared before the callback, so a Kill from inside it returns at once and completion cannot
  // run twice.
  active_ = false;
  if (runCallback && onComplete_) {
    auto cb = std::move(onComplete_);
    cb();
  }
}

// Without complete, the tween stops where it is and no callback runs. Completing also needs a
// living target, and captures the start first if the tween was still in its delay.
void Tween::Kill(bool complete) {
  if (!active_) return;
  if (complete && !(hasTarget_ && target_.expired())) {
    if (!started_) {
      started_ = true;
      if (captureStart_) captureStart_();
    }
    ApplyAt(loops_ < 0 ? duration_ : TotalDuration());
    Finish(true);
    return;
  }
  active_ = false;
}

namespace Tweens {

int Kill(const Object* target, bool complete) {
  int killed = 0;
  // A completion callback may add tweens, which would invalidate iterators into the shared list.
  // Killed tweens stay listed until the next Step.
  auto snapshot = All();
  for (auto& t : snapshot)
    if (t->IsActive() && t->targetRaw() == target) {
      t->Kill(complete);
      ++killed;
    }
  return killed;
}

// Drops the tweens without applying end values or running completion callbacks.
void KillAll() { All().clear(); }

int ActiveCount() {
  return static_cast<int>(std::count_if(All().begin(), All().end(), [](auto& t) { return t->IsActive(); }));
}

void Step() {
  auto snapshot = All();  // tweens made while stepping start next frame
  for (auto& t : snapshot) t->Advance(t->unscaled() ? Time::unscaledTime() : Time::time());
  // Removal waits until the loop is over and works on the live list, so tweens added by callbacks
  // are kept.
  auto& all = All();
  all.erase(std::remove_if(all.begin(), all.end(), [](auto& t) { return !t->IsActive(); }), all.end());
}

}  // namespace Tweens
}  // namespace engine
