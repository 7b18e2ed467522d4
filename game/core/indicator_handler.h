#pragma once
// The busy indicator shown while the player waits for the backend.
#include "engine/game_object.h"
#include "game/core/mono_singleton.h"

namespace game {

class IndicatorHandler : public MonoSingleton<IndicatorHandler> {
 public:
  bool IsShowning = false;
  engine::Handle<engine::GameObject> IndicatorImage;

  void ShowIndicator();
  // Harmless when nothing is shown.
  void StopIndicator();
  void Update() override;  // spins the indicator image while shown
};

}  // namespace game
