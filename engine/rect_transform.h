#pragma once
// Position and size of an interface element relative to its parent, with
// anchors and pivot as in the big engines' interface toolkits. Canvas space
// is y-up; the canvas root gets its size and screen placement from its
// canvas each frame.
#include "engine/math.h"

namespace engine {

class GameObject;

class RectTransform {
 public:
  explicit RectTransform(GameObject& owner) : owner_(owner) {}

  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};
  Vec2 localScale{1, 1};

  // Stretches to fill the parent (anchors 0..1, no offsets).
  void StretchToParent();
  void SetAnchors(Vec2 min, Vec2 max) {
    anchorMin = min;
    anchorMax = max;
  }
  // Size along an axis as seen by the big engines: sets sizeDelta so that
  // the rect has that size with the current anchors.
  void SetSizeWithCurrentAnchors(int axis, float size);

  Vec2 offsetMin() const;
  Vec2 offsetMax() const;
  void SetOffsetMin(Vec2 v);
  void SetOffsetMax(Vec2 v);

  // The rect in local space: its corner relative to the pivot and its size.
  Rect rect() const;
  Vec2 size() const { return rect().size(); }

  // Position of the pivot relative to the parent's pivot, in parent units.
  Vec2 localPosition() const;
  void SetLocalPosition(Vec2 p);

  // The rect on screen in canvas units of the root canvas (y-up) and the
  // accumulated scale, both computed from the parents on demand.
  Rect WorldRect() const;
  Vec2 WorldScale() const;
  // Screen-pixel rect (y-down, origin top-left) of this element.
  Rect ScreenRect() const;

  // Set by a root canvas: its size in canvas units and the factor from
  // canvas units to screen pixels.
  void SetCanvasRoot(Vec2 size, float scaleFactor, Vec2 screenSize);
  bool isCanvasRoot() const { return canvasRoot_; }
  float canvasScaleFactor() const;

  GameObject& gameObject() const { return owner_; }

 private:
  Vec2 ParentSize() const;
  const RectTransform* ParentRect() const;
  const RectTransform* CanvasRootRect() const;

  GameObject& owner_;
  bool canvasRoot_ = false;
  Vec2 rootSize_{0, 0};
  float rootScale_ = 1;
  Vec2 rootScreen_{0, 0};
};

}  // namespace engine
