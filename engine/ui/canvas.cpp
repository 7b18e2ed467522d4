/*
 * Tells whether a canvas has another canvas above it, and turns a screen size into the scaler's
 * units-to-pixels factor.
 */
#include "engine/ui/canvas.h"

#include <cmath>

#include "engine/game_object.h"

namespace engine {

bool Canvas::isRootCanvas() const {
  for (GameObject* g = gameObject() ? gameObject()->parent() : nullptr; g; g = g->parent())
    if (g->GetComponent<Canvas>()) return false;
  return true;
}

float CanvasScaler::ScaleFactorFor(Vec2 screen) const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1.f;
  if (screen.x <= 0 || screen.y <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.f;
  // Blending logarithms treats halving and doubling alike: ratios 2 and 0.5 at match 0.5 give 2^0
  // = 1, where a plain average gives 1.25.
  const float logWidth = std::log2(screen.x / referenceResolution.x);
  const float logHeight = std::log2(screen.y / referenceResolution.y);
  const float match = std::clamp(matchWidthOrHeight, 0.f, 1.f);
  return std::pow(2.f, Lerp(logWidth, logHeight, match));
}

}  // namespace engine
