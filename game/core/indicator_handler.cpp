#include "game/core/indicator_handler.h"

#include <cmath>

#include "engine/time.h"

namespace game {

void IndicatorHandler::ShowIndicator() {
  if (IsShowning) return;
  IsShowning = true;
  if (IndicatorImage) IndicatorImage->SetActive(true);
}

void IndicatorHandler::StopIndicator() {
  if (IndicatorImage) IndicatorImage->SetActive(false);
  IsShowning = false;
}

void IndicatorHandler::Update() {
  // A pulsing scale stands in for the spinner (the engine draws no rotation).
  if (!IsShowning || !Spinner) return;
  const float phase = static_cast<float>(engine::Time::time() * 4.0);
  const float s = 0.85f + 0.15f * (0.5f + 0.5f * std::sin(phase));
  Spinner->rectTransform().localScale = {s, s};
}

}  // namespace game
