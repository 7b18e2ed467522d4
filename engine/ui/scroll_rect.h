#pragma once
// A scroll view: content moved inside a viewport by dragging and by the
// mouse wheel (both gliding on with inertia), clamped to its bounds, with
// optional scroll bars. Put a Mask on the viewport to clip the content.
#include "engine/event.h"
#include "engine/object.h"
#include "engine/ui/event_system.h"
#include "engine/ui/selectable.h"

namespace engine {

class ScrollRect : public Behaviour,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  Handle<GameObject> content;
  Handle<GameObject> viewport;  // the ScrollRect's own object when unset
  bool horizontal = false;
  bool vertical = true;
  bool inertia = true;
  float decelerationRate = 0.135f;  // velocity kept per second
  float scrollSensitivity = 60;     // canvas units per wheel step
  Handle<Scrollbar> horizontalScrollbar;
  Handle<Scrollbar> verticalScrollbar;
  Event<Vec2> onValueChanged;

  // 0 = left / bottom, 1 = right / top.
  Vec2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
  void SetNormalizedPosition(Vec2 p) {
    SetHorizontalNormalizedPosition(p.x);
    SetVerticalNormalizedPosition(p.y);
  }
  float horizontalNormalizedPosition() const { return Normalized(0); }
  float verticalNormalizedPosition() const { return Normalized(1); }
  void SetHorizontalNormalizedPosition(float v) { SetNormalized(0, v); }
  void SetVerticalNormalizedPosition(float v) { SetNormalized(1, v); }
  Vec2 velocity() const { return velocity_; }
  void StopMovement() { velocity_ = {}; }

  void Update() override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;

  // Clamps the content and syncs the scroll bars; run by the layout pass.
  void LateLayout();

 private:
  GameObject* View() const;
  float Normalized(int axis) const;
  void SetNormalized(int axis, float v);
  void MoveContent(Vec2 canvasDelta);
  void Clamp();
  bool dragging_ = false;
  Vec2 velocity_;
  Vec2 lastPointer_;
  Vec2 lastNormalized_{-1, -1};
  Vec2 dragVelocity_;
  bool barsHooked_ = false;
};

}  // namespace engine
