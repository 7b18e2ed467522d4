#pragma once
// Drawable interface elements: the Graphic base, Image (sprite or a
// procedural rounded shape with gradient, outline and shadow), RawImage
// (a texture with a uv rect), the rect Mask that clips its children, and
// the Shadow / Outline effects for labels.
#include <memory>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/render/draw_list.h"
#include "engine/render/texture.h"

namespace engine {

class Graphic : public Behaviour {
 public:
  Color color = Color::White();
  bool raycastTarget = true;

  // Multiplied into the colour when drawing; set by a Selectable's colour
  // transition, never by game code.
  Color tint = Color::White();

  // The interface pass's cache of what drawing needs (text layout); opaque
  // here.
  std::shared_ptr<void> drawCache;
};

class Image : public Graphic, public ImageStyle {
 public:
  SpritePtr sprite;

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
