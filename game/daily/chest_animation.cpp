/*
 * Drives the chest by writing its horizontal offset and scale from tweens. Play first calls Stop,
 * which kills what runs and restores the resting pose, then starts either the endless rocking or
 * the shake. The shake's completion swaps the picture and starts the pop and the glow. Running
 * tweens are kept in _tweens so that Stop can reach them.
 */
#include "game/daily/chest_animation.h"

#include <cmath>

#include "engine/ui/graphic.h"
#include "game/core/panel_tweens.h"

namespace game {

namespace {
constexpr float kPi = 3.14159265f;
}

void ChestAnimation::SetSprite(const engine::SpritePtr& sprite) {
  if (!Body || !sprite) return;
  if (auto* image = Body->GetComponent<engine::Image>()) image->sprite = sprite;
}

void ChestAnimation::Rest() {
  if (!Body) return;
  Body->rectTransform().anchoredPosition.x = 0;
  Body->rectTransform().localScale = {1, 1};
}

void ChestAnimation::Stop() {
  for (auto& tween : _tweens)
    if (tween && tween->IsActive()) tween->Kill(false);
  _tweens.clear();
  Rest();
}

void ChestAnimation::Play(const std::string& name) {
  Stop();
  if (!Body) return;
  engine::Handle<engine::GameObject> body = Body;
  // A rock from side to side with a squash: `swings` half-periods over the
  // tween, `amplitude` pixels at the widest, growing when `grow` is set.
  auto rock = [body](float t, float swings, float amplitude, bool grow) {
    if (!body) return;
    // The envelope scales both offset and squash, so a growing rock starts from rest and reaches
    // full strength at t = 1.
    const float envelope = grow ? t : 1.f;
    // A whole number of half-periods begins and ends at zero: the idle loop (2) joins without a
    // jump and the shake (9) ends in the centre.
    const float wave = std::sin(t * swings * kPi);
    body->rectTransform().anchoredPosition.x = wave * amplitude * envelope;
    // Widening is paired with flattening. Idle at t = 0.25 has wave = 1, so x = 6 and the scale is
    // 1.04 by 0.96.
    const float squash = 1.f + 0.04f * envelope * std::fabs(wave);
    body->rectTransform().localScale = {squash, 2.f - squash};
  };

  if (name == IDLE) {
    auto tween = engine::Tweens::To<float>(
        gameObject(), [] { return 0.f; }, [rock](float t) { rock(t, 2, 6, false); }, 1.f, 1.6);
    tween->SetEase(engine::Ease::Linear).SetLoops(-1);
    _tweens.push_back(tween);
    return;
  }
  // For an unknown name the chest stays at rest, since Stop has already run.
  if (name != OPEN) return;

  SetSprite(ClosedSprite);
  if (Glow) {
    Glow->SetActive(false);
    Glow->rectTransform().localScale = {0.4f, 0.4f};
  }
  engine::Handle<ChestAnimation> self(this);
  auto shake = engine::Tweens::To<float>(
      gameObject(), [] { return 0.f; }, [rock](float t) { rock(t, 9, 14, true); }, 1.f, SHAKE_SECONDS);
  shake->SetEase(engine::Ease::Linear).OnComplete([self] {
    // The component or its body may be gone by the time the shake ends.
    if (!self || !self->Body) return;
    self->Rest();
    self->SetSprite(self->OpenSprite);
    // Starts the pop from a smaller size; OutBack overshoots the full size before settling on it.
    self->Body->rectTransform().localScale = {0.8f, 0.8f};
    self->_tweens.push_back(tweens::ScaleTo(self->Body.get(), {1, 1}, POP_SECONDS, engine::Ease::OutBack));
    if (self->Glow) {
      self->Glow->SetActive(true);
      self->_tweens.push_back(tweens::ScaleTo(self->Glow.get(), {1, 1}, POP_SECONDS * 2, engine::Ease::OutCubic));
    }
  });
  _tweens.push_back(shake);
}

}  // namespace game
