#pragma once
// ChestAnimation: the chest's own animations, made of tweens: "idle" (a
// day cell's chest that waits to be opened rocks and breathes) and
// "animtion0" (the opened-chest dialog: the closed chest shakes harder and
// harder, then bursts open with a pop and a glow).
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/render/texture.h"
#include "engine/tween.h"

namespace game {

class ChestAnimation : public engine::Behaviour {
 public:
  static constexpr const char* IDLE = "idle";
  static constexpr const char* OPEN = "animtion0";
  static constexpr double SHAKE_SECONDS = 0.55;
  static constexpr double POP_SECONDS = 0.25;

  engine::Handle<engine::GameObject> Body;  // the chest picture that moves
  engine::Handle<engine::GameObject> Glow;  // shown when the chest opens (may be none)
  engine::SpritePtr ClosedSprite, OpenSprite;

  // Plays an animation from its start; "idle" loops until stopped.
  void Play(const std::string& name);
  void Stop();
  bool IsPlaying() const { return !_tweens.empty(); }

  void OnDisable() override { Stop(); }

 private:
  void SetSprite(const engine::SpritePtr& sprite);
  void Rest();
  std::vector<engine::TweenPtr> _tweens;
};

}  // namespace game
