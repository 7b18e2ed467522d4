#pragma once
// The busy indicator shown while the player waits for the backend.
#include "engine/game_object.h"
#include "game/core/mono_singleton.h"

namespace game {

class IndicatorHandler : public MonoSingleton<IndicatorHandler> {
 public:
  bool IsShowning = false;
  // The full-screen layer that dims the screen and takes every tap.
  engine::Handle<engine::GameObject> IndicatorImage;
  // The part of it that pulses; the layer itself keeps its size, so the
  // screen's edges stay covered.
  engine::Handle<engine::GameObject> Spinner;

  void ShowIndicator();
  // Harmless when nothing is shown.
  void StopIndicator();
  void Update() override;  // pulses the spinner while shown
};

}  // namespace game
