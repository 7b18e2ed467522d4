#pragma once
// What a frame draws, as plain data: one DrawItem per graphic, back to
// front. The interface pass fills the items from the scene; the renderer
// draws them and never sees an object or a component.
#include <memory>
#include <vector>

#include "engine/math.h"
#include "engine/render/font.h"
#include "engine/render/texture.h"

namespace engine {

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

// How an image draws its sprite (plain, sliced or filled) or, without one,
// its procedural rounded shape with gradient, outline and shadow.
struct ImageStyle {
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
};

struct ImageLook : ImageStyle {
  const Sprite* sprite = nullptr;  // owned by the image, alive while the frame draws
};

// A texture drawn into the rect through a uv rect ((0,0) bottom-left).
struct RawImageLook {
  TexturePtr texture;  // none: a filled rect
  Rect uvRect{0, 0, 1, 1};
};

// A copy of a label's text drawn behind it (a shadow, or one of an
// outline's four), moved by `offset` pixels and in one colour.
struct TextEffect {
  Vec2 offset;
  Color color;
};

// A label laid out for its rect: lines of runs, the fonts to draw them
// with, and where the block sits in the rect.
struct TextLook {
  std::shared_ptr<const TextLayout> layout;
  FontPtr font;                     // the label's own weight at the drawn size
  FontPtr otherFont;                // the other weight, when some run uses it
  bool bold = false;                // the label's own weight
  float alignX = 0;                 // 0 left, 0.5 centre, 1 right
  float alignY = 0;                 // 0 top, 0.5 middle, 1 bottom
  std::vector<TextEffect> effects;  // drawn first, in order
};

struct DrawItem {
  enum class Kind { None, Image, RawImage, Text };
  Kind kind = Kind::None;
  Rect rect;  // screen pixels, y-down
  Rect clip;
  bool clipped = false;
  float alpha = 1;               // of the groups above
  float scale = 1;               // canvas units to pixels
  Color color = Color::White();  // the graphic's colour
  Color tint = Color::White();   // a control's transition colour, multiplied in
  ImageLook image;
  RawImageLook raw;
  TextLook text;
};

using DrawList = std::vector<DrawItem>;

}  // namespace engine
