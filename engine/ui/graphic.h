#pragma once
// Drawable interface elements: the Graphic base, Image (sprite or a
// procedural rounded shape with gradient, outline and shadow), RawImage
// (a texture with a uv rect), the rect Mask that clips its children, and
// the Shadow / Outline effects for labels.
#include <memory>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/render/texture.h"

namespace engine {

class Graphic : public Behaviour {
 public:
  Color color = Color::White();
  bool raycastTarget = true;

  // Multiplied into the colour when drawing; set by a Selectable's colour
  // transition, never by game code.
  Color tint = Color::White();

  // Renderer-owned cache (tessellation, text layout); opaque here.
  std::shared_ptr<void> drawCache;
};

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };
// Fill origins: Horizontal Left = 0, Right = 1; Vertical Bottom = 0,
// Top = 1; Radial360 Bottom = 0, Right = 1, Top = 2, Left = 3.
struct OriginHorizontal {
  static constexpr int Left = 0, Right = 1;
};
struct OriginVertical {
  static constexpr int Bottom = 0, Top = 1;
};
struct Origin360 {
  static constexpr int Bottom = 0, Right = 1, Top = 2, Left = 3;
};

struct ShapeShadow {
  bool enabled = false;
  Vec2 offset{0, -8};   // canvas units, y up
  float softness = 16;  // width of the fade, canvas units
  Color color{0, 0, 0, 0.25f};
};

struct ShapeGradient {
  bool enabled = false;
  Color top = Color::White();
  Color bottom = Color::White();
};

class Image : public Graphic {
 public:
  SpritePtr sprite;
  ImageType type = ImageType::Simple;
  float fillAmount = 1;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false;
  float pixelsPerUnitMultiplier = 1;  // sliced borders

  // Procedural shape, so the look needs no sprite sheets.
  float cornerRadius = 0;  // canvas units
  ShapeShadow shadow;
  ShapeGradient gradient;
  float outlineWidth = 0;  // canvas units; 0 = none
  Color outlineColor = Color::White();

  // Sets the rect to the sprite's size in canvas units.
  void SetNativeSize();
};

class RawImage : public Graphic {
 public:
  TexturePtr texture;
  Rect uvRect{0, 0, 1, 1};  // (0,0) bottom-left of the texture, like the big engines
};

// Clips the drawing and hit testing of its children (and itself) to its
// rect on screen; nested masks intersect.
class Mask : public Behaviour {
 public:
  bool showMaskGraphic = true;
};
using RectMask2D = Mask;

// A copy of the label's text drawn behind it, moved by effectDistance.
class Shadow : public Behaviour {
 public:
  Color effectColor{0, 0, 0, 0.5f};
  Vec2 effectDistance{1, -1};
};

// The label's text drawn four times around it.
class Outline : public Shadow {};

}  // namespace engine
