/*
 * Turns drag, wheel and scroll bar input into changes of the content's anchored position. A drag
 * moves the content at once and keeps a smoothed speed, which becomes velocity_ on release; a
 * wheel step adds to the same velocity_, and Update spends it frame by frame. Clamp follows these
 * moves, pulls the content back into range and stops the axis that hit its limit. LateLayout then
 * passes the settled position to the bars and to onValueChanged.
 */
#include "engine/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/time.h"

namespace engine {

namespace {
float At(const Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
float& At(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
}  // namespace

GameObject* ScrollRect::View() const { return viewport ? viewport.get() : gameObject(); }

// Measures how far the view's lower edge lies along the hidden length. With a view from 0 to 500
// and content from -300 to 500, 300 is hidden and the result is (0 + 300) / 300 = 1, the top. The
// result is not limited to 0..1, which is how Clamp detects an overrun.
float ScrollRect::Normalized(int axis) const {
  GameObject* c = content.get();
  if (!c) return 0;
  Rect C = c->rectTransform().WorldRect(), V = View()->rectTransform().WorldRect();
  const float cMin = At(C.min(), axis), vMin = At(V.min(), axis);
  const float hidden = At(C.size(), axis) - At(V.size(), axis);
  if (hidden <= 0) return vMin > cMin + 0.001f ? 1.f : 0.f;
  return (vMin - cMin) / hidden;
}

void ScrollRect::MoveContent(Vec2 worldDelta) {
  GameObject* c = content.get();
  if (!c) return;
  Vec2 parentScale = c->parent() ? c->parent()->rectTransform().WorldScale() : Vec2::One();
  if (!horizontal) worldDelta.x = 0;
  if (!vertical) worldDelta.y = 0;
  RectTransform& rt = c->rectTransform();
  // The delta is in world units but anchoredPosition is in the parent's units, hence the division;
  // an axis scaled to zero is skipped.
  if (parentScale.x != 0) rt.anchoredPosition.x += worldDelta.x / parentScale.x;
  if (parentScale.y != 0) rt.anchoredPosition.y += worldDelta.y / parentScale.y;
}

void ScrollRect::SetNormalized(int axis, float v) {
  GameObject* c = content.get();
  if (!c) return;
  v = std::clamp(v, 0.f, 1.f);
  Rect C = c->rectTransform().WorldRect(), V = View()->rectTransform().WorldRect();
  const float hidden = At(C.size(), axis) - At(V.size(), axis);
  // Inverse of Normalized. It also works for content smaller than the view: sizes 200 and 500 give
  // hidden = -300, so v = 1 puts the lower edge 300 above the view's and the tops meet.
  const float desiredMin = At(V.min(), axis) - v * hidden;
  Vec2 delta;
  At(delta, axis) = desiredMin - At(C.min(), axis);
  Vec2 parentScale = c->parent() ? c->parent()->rectTransform().WorldScale() : Vec2::One();
  if (At(parentScale, axis) != 0)
    At(c->rectTransform().anchoredPosition, axis) += At(delta, axis) / At(parentScale, axis);
}

void ScrollRect::Clamp() {
  GameObject* c = content.get();
  if (!c) return;
  for (int axis = 0; axis < 2; ++axis) {
    if (axis == 0 ? !horizontal : !vertical) continue;
    Rect C = c->rectTransform().WorldRect(), V = View()->rectTransform().WorldRect();
    const float hidden = At(C.size(), axis) - At(V.size(), axis);
    if (hidden > 0) {
      const float n = Normalized(axis);
      if (n < 0 || n > 1) {
        SetNormalized(axis, std::clamp(n, 0.f, 1.f));
        At(velocity_, axis) = 0;
      }
    } else {
      // Content smaller than the view stays at the top (or the left).
      const float target = axis == 1 ? 1.f : 0.f;
      if (std::fabs(At(V.min(), axis) - target * hidden - At(C.min(), axis)) > 0.01f) {
        SetNormalized(axis, target);
        At(velocity_, axis) = 0;
      }
    }
  }
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  dragging_ = true;
  velocity_ = {};
  dragVelocity_ = {};
  // From where the finger went down, so the content follows it exactly.
  lastPointer_ = e.pressPosition;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!dragging_) return;
  const float k = rectTransform().canvasScaleFactor();
  Vec2 screenDelta = e.position - lastPointer_;
  lastPointer_ = e.position;
  // Screen y grows downwards and world y upwards, so y changes sign.
  Vec2 world{screenDelta.x / k, -screenDelta.y / k};
  MoveContent(world);
  Clamp();
  // Averages the speed over recent moves: a 0.016 s frame counts for 16 %, and one of 0.1 s or
  // more replaces the old value.
  const double dt = Time::unscaledDeltaTime();
  if (dt > 0)
    dragVelocity_ = Lerp(dragVelocity_, world / static_cast<float>(dt), std::min(1.f, static_cast<float>(dt) * 10));
}

void ScrollRect::OnEndDrag(PointerEventData&) {
  dragging_ = false;
  if (inertia) velocity_ = {horizontal ? dragVelocity_.x : 0, vertical ? dragVelocity_.y : 0};
}

void ScrollRect::OnScroll(PointerEventData& e) {
  Vec2 d = e.scrollDelta;
  d.y *= -1;  // wheel up shows what is above
  // With a single scroll axis, the stronger wheel direction drives it, so a sideways wheel still
  // moves a vertical list.
  if (vertical && !horizontal) {
    if (std::fabs(d.x) > std::fabs(d.y)) d.y = d.x;
    d.x = 0;
  }
  if (horizontal && !vertical) {
    if (std::fabs(d.y) > std::fabs(d.x)) d.x = d.y;
    d.y = 0;
  }
  if (!inertia) {
    velocity_ = {};
    MoveContent(d * scrollSensitivity);
    Clamp();
    return;
  }
  // The wheel sets the content gliding as a flick does: one step glides
  // scrollSensitivity units in all (the glide's length is v / ln(1 / rate)).
  // Steps in the same direction add up; a step the other way turns it round.
  const Vec2 push = d * (scrollSensitivity * std::log(1.f / std::clamp(decelerationRate, 0.001f, 0.999f)));
  // With the defaults the logarithm is about 2, so a step of 1 pushes by about 120 units per
  // second.
  for (int axis = 0; axis < 2; ++axis) {
    float& v = At(velocity_, axis);
    const float p = At(push, axis);
    v = (v * p > 0) ? v + p : p;
  }
}

void ScrollRect::Update() {
  if (dragging_ || !inertia || (velocity_.x == 0 && velocity_.y == 0)) return;
  const float dt = static_cast<float>(Time::unscaledDeltaTime());
  if (dt <= 0) return;
  MoveContent(velocity_ * dt);
  // The power of dt makes the decay independent of frame rate: at 0.135, half a second keeps about
  // 37 %.
  const float keep = std::pow(decelerationRate, dt);
  velocity_ = velocity_ * keep;
  if (std::fabs(velocity_.x) < 1) velocity_.x = 0;
  if (std::fabs(velocity_.y) < 1) velocity_.y = 0;
  Clamp();
}

void ScrollRect::LateLayout() {
  GameObject* c = content.get();
  if (!c) return;
  if (!dragging_) Clamp();
  // Hooked once, so the bars must be assigned before the first pass that has content. The handle
  // turns the callbacks into no-ops once this object is gone.
  if (!barsHooked_) {
    barsHooked_ = true;
    Handle<ScrollRect> self(this);
    if (Scrollbar* h = horizontalScrollbar.get())
      h->onValueChanged.Subscribe([self](float v) {
        if (self) self->SetHorizontalNormalizedPosition(v);
      });
    if (Scrollbar* v = verticalScrollbar.get())
      v->onValueChanged.Subscribe([self](float n) {
        if (self) self->SetVerticalNormalizedPosition(n);
      });
  }
  Rect C = c->rectTransform().WorldRect(), V = View()->rectTransform().WorldRect();
  if (Scrollbar* h = horizontalScrollbar.get()) {
    // The size goes first because SetValueWithoutNotify redraws the handle with it; the silent
    // setter keeps the bar from calling back into SetNormalized.
    h->size = C.width > 0 ? std::clamp(V.width / C.width, 0.f, 1.f) : 1.f;
    h->SetValueWithoutNotify(horizontalNormalizedPosition());
  }
  if (Scrollbar* v = verticalScrollbar.get()) {
    v->size = C.height > 0 ? std::clamp(V.height / C.height, 0.f, 1.f) : 1.f;
    v->SetValueWithoutNotify(verticalNormalizedPosition());
  }
  Vec2 n = normalizedPosition();
  // lastNormalized_ starts at -1, so the first pass records the position without raising an event.
  if (lastNormalized_.x >= 0 && !(n == lastNormalized_)) onValueChanged.Invoke(n);
  lastNormalized_ = n;
}

}  // namespace engine
