/*
 * Computes where an element lies from its anchors, pivot, offsets and scale. Sizes come from the
 * parent's size and positions from the chain of parents up to a canvas root, whose size is set
 * from outside by SetCanvasRoot. Nothing derived is cached: each query walks the parents again, so
 * a change to a parent shows at once, at a cost that grows with depth.
 */
#include "engine/rect_transform.h"

#include "engine/game_object.h"
#include "engine/input.h"

namespace engine {

const RectTransform* RectTransform::ParentRect() const {
  return owner_.parent() ? &owner_.parent()->rectTransform() : nullptr;
}

// Without a parent the size is zero, so the anchors add nothing and the rect's size is just
// sizeDelta.
Vec2 RectTransform::ParentSize() const {
  const RectTransform* p = ParentRect();
  return p ? p->rect().size() : Vec2{0, 0};
}

void RectTransform::StretchToParent() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  anchoredPosition = {0, 0};
  sizeDelta = {0, 0};
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  Vec2 parent = ParentSize();
  if (axis == 0)
    sizeDelta.x = size - parent.x * (anchorMax.x - anchorMin.x);
  else
    sizeDelta.y = size - parent.y * (anchorMax.y - anchorMin.y);
}

Vec2 RectTransform::offsetMin() const { return anchoredPosition - sizeDelta.Scale(pivot); }
Vec2 RectTransform::offsetMax() const { return anchoredPosition + sizeDelta.Scale(Vec2::One() - pivot); }

// Moves the minimum corner and keeps offsetMax fixed. With pivot 0.5, size 100 and a shift of 10,
// sizeDelta drops to 90 and the position rises by 5, so the maximum stays at 50.
void RectTransform::SetOffsetMin(Vec2 v) {
  Vec2 off = v - offsetMin();
  sizeDelta = sizeDelta - off;
  anchoredPosition += off.Scale(Vec2::One() - pivot);
}

void RectTransform::SetOffsetMax(Vec2 v) {
  Vec2 off = v - offsetMax();
  sizeDelta += off;
  anchoredPosition += off.Scale(pivot);
}

// A canvas root ignores its anchors and sizeDelta. The corner is relative to the pivot: 200 x 100
// with a centred pivot starts at (-100, -50).
Rect RectTransform::rect() const {
  Vec2 size = canvasRoot_ ? rootSize_ : ParentSize().Scale(anchorMax - anchorMin) + sizeDelta;
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

namespace {
// Where the anchors put the pivot before the anchored position is added,
// relative to the parent's pivot.
Vec2 AnchorReference(const RectTransform& self, const RectTransform* parent) {
  if (!parent) return {0, 0};
  Rect pr = parent->rect();
  // The point between the anchors at the pivot's fraction: anchors 0 to 1 with pivot 0.5 give 0.5,
  // the middle of the parent.
  Vec2 a = self.anchorMin + (self.anchorMax - self.anchorMin).Scale(self.pivot);
  return pr.min() + pr.size().Scale(a);
}

// Recurses up to a canvas root or a parentless object, then adds up positions on the way back. At
// a canvas root the pivot is placed so that the canvas's lower-left corner is (0, 0).
void PivotInCanvas(const RectTransform& rt, Vec2& position, Vec2& scale) {
  if (rt.isCanvasRoot()) {
    position = rt.rect().size().Scale(rt.pivot);
    scale = rt.localScale;
    return;
  }
  GameObject* parent = rt.gameObject().parent();
  if (!parent) {
    position = rt.anchoredPosition;
    scale = rt.localScale;
    return;
  }
  Vec2 parentPos, parentScale;
  PivotInCanvas(parent->rectTransform(), parentPos, parentScale);
  // Uses the parent's scale only, as an element's own scale works around its pivot and does not
  // move it.
  position = parentPos + rt.localPosition().Scale(parentScale);
  scale = parentScale.Scale(rt.localScale);
}
}  // namespace

Vec2 RectTransform::localPosition() const { return AnchorReference(*this, ParentRect()) + anchoredPosition; }

void RectTransform::SetLocalPosition(Vec2 p) { anchoredPosition = p - AnchorReference(*this, ParentRect()); }

Rect RectTransform::WorldRect() const {
  Vec2 position, scale;
  PivotInCanvas(*this, position, scale);
  Rect r = rect();
  Vec2 min = position + r.min().Scale(scale);
  Vec2 size = r.size().Scale(scale);
  return {min.x, min.y, size.x, size.y};
}

Vec2 RectTransform::WorldScale() const {
  Vec2 position, scale;
  PivotInCanvas(*this, position, scale);
  return scale;
}

// Starts at the element itself and stops at the nearest canvas root, so a nested root hides the
// outer ones.
const RectTransform* RectTransform::CanvasRootRect() const {
  for (const GameObject* g = &owner_; g; g = g->parent())
    if (g->rectTransform().canvasRoot_) return &g->rectTransform();
  return nullptr;
}

float RectTransform::canvasScaleFactor() const {
  const RectTransform* root = CanvasRootRect();
  return root ? root->rootScale_ : 1.f;
}

Rect RectTransform::ScreenRect() const {
  const RectTransform* root = CanvasRootRect();
  float k = root ? root->rootScale_ : 1.f;
  float screenH = root ? root->rootScreen_.y : static_cast<float>(Screen::height());
  Rect w = WorldRect();
  // Flips y, so the element's top edge becomes the rect's y. With a screen height of 960, k = 2,
  // w.y = 100 and a height of 50, y is 960 - 150 * 2 = 660.
  return {w.x * k, screenH - (w.y + w.height) * k, w.width * k, w.height * k};
}

void RectTransform::SetCanvasRoot(Vec2 size, float scaleFactor, Vec2 screenSize) {
  canvasRoot_ = true;
  rootSize_ = size;
  rootScale_ = scaleFactor;
  rootScreen_ = screenSize;
}

}  // namespace engine
