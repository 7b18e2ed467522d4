#pragma once
// Canvases, the scaler that fits the reference resolution to the screen,
// and opacity groups.
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

class Canvas : public Behaviour {
 public:
  int sortingOrder = 0;
  int sortingLayer = 0;
  // A nested canvas draws in its own place in the sorting only with this on.
  bool overrideSorting = false;
  // Used when the canvas has no CanvasScaler.
  float scaleFactor = 1;

  bool isRootCanvas() const;
  // The factor from canvas units to screen pixels as of the last layout pass.
  float appliedScaleFactor() const { return applied_; }

 private:
  friend void RunInterfaceLayout();
  float applied_ = 1;
};

class CanvasScaler : public Behaviour {
 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  Vec2 referenceResolution{1080, 1920};
  float matchWidthOrHeight = 0;  // 0 = match width, 1 = match height
  float scaleFactor = 1;         // for ConstantPixelSize

  // The factor for a screen of that size: the logarithmic blend of the
  // width and height ratios by the match factor.
  float ScaleFactorFor(Vec2 screen) const;
};

class CanvasGroup : public Behaviour {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;
};

}  // namespace engine
