#pragma once
// Widens the side insets of a panel on wide (tablet-like) screens.
#include "engine/component.h"
#include "engine/math.h"
#include "game/core/screen_shape.h"

namespace game {

class TabletScript : public engine::Behaviour {
 public:
  static constexpr double TABLET_RATIO = 1.34;

  float _screenWidth = 0;
  float _screenHeight = 0;

  // The test of the parent's size: height / width divided as 32-bit floats
  // and compared as a 64-bit float with 1.34 (at most: a wide screen).
  static bool IsWide(float width, float height);

  void Awake() override;
  // The window took another shape: the insets follow it.
  void OnEnable() override;
  void Update() override;

 private:
  void SetInsets(bool wide);
  ScreenShapeSeen _shapeSeen;
  engine::Vec2 _offsetMin, _offsetMax;  // the insets the scene gave
};

}  // namespace game
