#pragma once
// Pointer events for the interface: one pointer at a time, hit testing by
// canvas sorting order and then hierarchy order (what is drawn on top
// wins), and the handler interfaces that components implement. The hit
// graphic's object and then its parents are searched for a handler.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/input.h"
#include "engine/math.h"
#include "engine/object.h"

namespace engine {

class Graphic;

struct PointerEventData {
  Vec2 position;  // screen pixels, y-down
  Vec2 delta;     // since the last pointer event
  Vec2 pressPosition;
  Vec2 scrollDelta;  // wheel steps, y positive up
  GameObject* pointerPress = nullptr;
  GameObject* pointerDrag = nullptr;
  GameObject* pointerCurrentRaycast = nullptr;
  bool dragging = false;
  bool eligibleForClick = false;
  bool used = false;
  void Use() { used = true; }
};

struct IPointerDownHandler {
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler {
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler {
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
struct IScrollHandler {
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData& e) = 0;
};
// Selection (the focused control, e.g. a text field).
struct ISelectHandler {
  virtual ~ISelectHandler() = default;
  virtual void OnSelect() = 0;
};
struct IDeselectHandler {
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect() = 0;
};
// Typed text and keys, sent to the selected object.
struct ITextInputHandler {
  virtual ~ITextInputHandler() = default;
  virtual void OnTextInput(const std::string& utf8) = 0;
  virtual void OnKeyDown(Key key) = 0;
};

struct RaycastResult {
  GameObject* gameObject = nullptr;
  Graphic* graphic = nullptr;
  int sortingLayer = 0;
  int sortingOrder = 0;
  int depth = 0;  // draw index inside its canvas
};

class EventSystem {
 public:
  static EventSystem& current();

  // Every raycast target under the point, front first.
  static std::vector<RaycastResult> RaycastAll(Vec2 screenPoint);
  // The handler object of type T for a hit object: it or its nearest
  // parent with an active, enabled component implementing T.
  template <class T>
  static GameObject* GetEventHandler(GameObject* object);

  void HandleInput(const InputEvent& e);

  GameObject* currentSelectedGameObject() const { return selected_.get(); }
  void SetSelectedGameObject(GameObject* object);
  bool IsPointerOverGameObject() const;
  bool isPointerDown() const { return pressed_; }

  float pixelDragThreshold = 10;

  // Forgets the press, drag and selection (between tests, on Reset).
  void Reset();

 private:
  void PointerDown(Vec2 p);
  void PointerMove(Vec2 p);
  void PointerUp(Vec2 p);
  void Scroll(Vec2 p, float steps);

  PointerEventData data_;
  Handle<GameObject> press_, drag_, clickHandler_;
  Handle<GameObject> selected_;
  bool pressed_ = false;
  Vec2 last_;
};

namespace detail {
bool HasHandlerComponent(GameObject* g, bool (*test)(Component*));
}

template <class T>
GameObject* EventSystem::GetEventHandler(GameObject* object) {
  for (GameObject* g = object; g; g = g->parent())
    if (detail::HasHandlerComponent(g, [](Component* c) { return dynamic_cast<T*>(c) != nullptr; })) return g;
  return nullptr;
}

// Sends an event to the active, enabled components of the object that
// implement T; false when none did.
template <class T, class Fn>
bool ExecuteEvent(GameObject* object, Fn&& fn) {
  if (!object) return false;
  Handle<GameObject> self(object);
  bool any = false;
  std::vector<Handle<Component>> list;
  for (auto& c : object->components()) list.emplace_back(c.get());
  for (auto& hc : list) {
    if (!self || !hc) break;
    auto* b = dynamic_cast<Behaviour*>(hc.get());
    if (b && !b->isActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<T*>(hc.get())) {
      fn(*h);
      any = true;
    }
  }
  return any;
}

namespace ui {
// Queues a pointer down and up at the centre of the object's screen rect,
// so whatever covers that point gets the tap, as with a real finger.
void Tap(GameObject* object);
void TapAt(Vec2 screenPoint);
// Queues a press at `from`, moves in steps to `to`, and a release.
void Drag(Vec2 from, Vec2 to, int steps = 4);
// Whether a tap on the object now would reach it (or the control it is part of).
bool IsTappable(GameObject* object);
}  // namespace ui

}  // namespace engine
