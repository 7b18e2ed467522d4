/*
 * Turns input events into calls on handler components. HandleInput drives a press, move and
 * release sequence that hit-tests with RaycastAll, climbs from the front hit to find handlers, and
 * keeps the press, drag and click objects in handles until the release. Text and keys skip hit
 * testing and go to the selected object. The functions in ui queue pointer events through the same
 * input path, and IsTappable repeats the handler search of a press without sending anything.
 */
#include "engine/ui/event_system.h"

#include <cmath>

#include "engine/component.h"
#include "engine/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/interface.h"
#include "engine/ui/selectable.h"

namespace engine {

namespace detail {
bool HasHandlerComponent(GameObject* g, bool (*test)(Component*)) {
  if (!g->activeInHierarchy()) return false;
  for (auto& c : g->components()) {
    auto* b = dynamic_cast<Behaviour*>(c.get());
    // A component that is not a Behaviour has no enabled state to test, so it counts whenever the
    // object is active.
    if (b && !b->isActiveAndEnabled()) continue;
    if (test(c.get())) return true;
  }
  return false;
}
}  // namespace detail

EventSystem& EventSystem::current() {
  static EventSystem system;
  return system;
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vec2 p) {
  std::vector<ui::DrawItem> items;
  ui::CollectDrawItems(items);
  std::vector<RaycastResult> hits;
  // Draw items come back to front, so the reverse walk puts the topmost hit first, which the
  // pointer methods read with hits.front().
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const ui::DrawItem& d = *it;
    if (!d.graphic->raycastTarget || !d.blocksRaycasts) continue;
    if (!d.screenRect.Contains(p)) continue;
    if (d.clipped && !d.clip.Contains(p)) continue;
    hits.push_back({d.graphic->gameObject(), d.graphic, d.canvas->sortingLayer, d.canvas->sortingOrder, d.depth});
  }
  return hits;
}

void EventSystem::SetSelectedGameObject(GameObject* object) {
  GameObject* old = selected_.get();
  if (old == object) return;
  // Stored before the handlers run, so a handler that asks for the selection, as InputField does
  // when it loses focus, already sees the new one and leaves it alone.
  selected_ = object;
  if (old) ExecuteEvent<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
  // The old one's deselect may have picked another object.
  if (object && selected_.get() == object)
    ExecuteEvent<ISelectHandler>(object, [](ISelectHandler& h) { h.OnSelect(); });
}

bool EventSystem::IsPointerOverGameObject() const { return !RaycastAll(last_).empty(); }

void EventSystem::Reset() {
  data_ = {};
  press_ = drag_ = clickHandler_ = selected_ = nullptr;
  pressed_ = false;
}

void EventSystem::HandleInput(const InputEvent& e) {
  switch (e.type) {
    case InputEvent::Type::PointerDown:
      PointerDown(e.position);
      break;
    case InputEvent::Type::PointerMove:
      PointerMove(e.position);
      break;
    case InputEvent::Type::PointerUp:
      PointerUp(e.position);
      break;
    case InputEvent::Type::Scroll:
      Scroll(e.position, e.scroll);
      break;
    case InputEvent::Type::Text:
      if (GameObject* s = selected_.get())
        ExecuteEvent<ITextInputHandler>(s, [&](ITextInputHandler& h) { h.OnTextInput(e.text); });
      break;
    case InputEvent::Type::KeyDown:
      if (GameObject* s = selected_.get())
        ExecuteEvent<ITextInputHandler>(s, [&](ITextInputHandler& h) { h.OnKeyDown(e.key); });
      break;
    default:
      break;
  }
}

void EventSystem::PointerDown(Vec2 p) {
  if (pressed_) PointerUp(last_);  // one pointer at a time
  data_ = {};
  data_.position = data_.pressPosition = p;
  last_ = p;
  pressed_ = true;
  auto hits = RaycastAll(p);
  GameObject* hit = hits.empty() ? nullptr : hits.front().gameObject;
  data_.pointerCurrentRaycast = hit;

  // What is pressed decides the selection: a control that can be selected, or nothing.
  GameObject* selectable = GetEventHandler<ISelectHandler>(hit);
  // The selection changes before the press handlers are looked up, so a text field losing focus
  // ends its edit first, and the searches below see whatever its callbacks changed.
  if (selectable != selected_.get()) SetSelectedGameObject(selectable);

  GameObject* press = GetEventHandler<IPointerDownHandler>(hit);
  GameObject* click = GetEventHandler<IPointerClickHandler>(hit);
  // A control that only handles clicks still counts as pressed, so that a drag taken by another
  // object can cancel its click.
  if (!press) press = click;
  press_ = press;
  clickHandler_ = click;
  data_.pointerPress = press;
  data_.eligibleForClick = true;
  if (press) ExecuteEvent<IPointerDownHandler>(press, [&](IPointerDownHandler& h) { h.OnPointerDown(data_); });
  // Only looked up here; OnBeginDrag waits until the pointer has moved far enough.
  drag_ = GetEventHandler<IDragHandler>(hit);
  data_.pointerDrag = drag_.get();
}

// With no press this just tracks the position, which IsPointerOverGameObject tests.
void EventSystem::PointerMove(Vec2 p) {
  data_.delta = p - last_;
  data_.position = p;
  last_ = p;
  if (!pressed_) return;
  GameObject* drag = drag_.get();
  if (!drag) return;
  if (!data_.dragging) {
    Vec2 moved = p - data_.pressPosition;
    // The distance is measured from the press point, not summed over moves. With the default
    // threshold of 10, a move of (6, 8) is exactly 10 and starts the drag, while (6, 7) is about
    // 9.2 and does not.
    if (std::sqrt(moved.x * moved.x + moved.y * moved.y) < pixelDragThreshold) return;
    data_.dragging = true;
    ExecuteEvent<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(data_); });
    // A drag taken by another object than the pressed one cancels the press.
    GameObject* press = press_.get();
    if (press && press != drag) {
      ExecuteEvent<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
      press_ = nullptr;
      data_.pointerPress = nullptr;
      data_.eligibleForClick = false;
    }
    // The handlers above may have destroyed the drag object, so the handle is read again before
    // OnDrag.
    drag = drag_.get();
    if (!drag) return;
  }
  ExecuteEvent<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(data_); });
}

void EventSystem::PointerUp(Vec2 p) {
  if (!pressed_) return;
  // A release at a new position counts as a move first, so a press and a distant release with
  // nothing between them can still begin a drag.
  if (!(p == last_)) PointerMove(p);
  data_.position = p;
  last_ = p;
  // Cleared before the handlers run, so isPointerDown() is already false inside them.
  pressed_ = false;
  auto hits = RaycastAll(p);
  GameObject* hit = hits.empty() ? nullptr : hits.front().gameObject;
  data_.pointerCurrentRaycast = hit;
  GameObject* press = press_.get();
  if (press) ExecuteEvent<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
  // A click: released over the same control that was pressed.
  GameObject* click = clickHandler_.get();
  // Runs after OnPointerUp and before OnEndDrag. A drag by the pressed object itself leaves
  // eligibleForClick set, so a release over the same control still clicks.
  if (click && data_.eligibleForClick && GetEventHandler<IPointerClickHandler>(hit) == click)
    ExecuteEvent<IPointerClickHandler>(click, [&](IPointerClickHandler& h) { h.OnPointerClick(data_); });
  if (data_.dragging)
    if (GameObject* drag = drag_.get())
      ExecuteEvent<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(data_); });
  data_.dragging = false;
  press_ = drag_ = clickHandler_ = nullptr;
}

void EventSystem::Scroll(Vec2 p, float steps) {
  last_ = p;
  auto hits = RaycastAll(p);
  GameObject* hit = hits.empty() ? nullptr : hits.front().gameObject;
  GameObject* target = GetEventHandler<IScrollHandler>(hit);
  if (!target) return;
  // A separate event keeps a wheel step during a press from disturbing data_, which belongs to
  // that press.
  PointerEventData e;
  e.position = p;
  e.scrollDelta = {0, steps};
  ExecuteEvent<IScrollHandler>(target, [&](IScrollHandler& h) { h.OnScroll(e); });
}

namespace ui {

namespace {
Vec2 Centre(GameObject* g) { return g->rectTransform().ScreenRect().center(); }

void Queue(InputEvent::Type type, Vec2 p) {
  InputEvent e;
  e.type = type;
  e.position = p;
  Input::Queue(e);
}
}  // namespace

void TapAt(Vec2 p) {
  Queue(InputEvent::Type::PointerDown, p);
  Queue(InputEvent::Type::PointerUp, p);
}

void Tap(GameObject* object) {
  if (!object) return;
  TapAt(Centre(object));
}

void Drag(Vec2 from, Vec2 to, int steps) {
  Queue(InputEvent::Type::PointerDown, from);
  steps = std::max(1, steps);
  // With 4 steps from x 0 to 100 the moves land on 25, 50, 75 and 100, so the pointer has reached
  // `to` before the release.
  for (int i = 1; i <= steps; ++i)
    Queue(InputEvent::Type::PointerMove, Lerp(from, to, static_cast<float>(i) / static_cast<float>(steps)));
  Queue(InputEvent::Type::PointerUp, to);
}

bool IsTappable(GameObject* object) {
  if (!object || !object->activeInHierarchy() || !object->scene() || !object->scene()->isLoaded()) return false;
  auto hits = EventSystem::RaycastAll(Centre(object));
  if (hits.empty()) return false;
  GameObject* hit = hits.front().gameObject;
  GameObject* handler = EventSystem::GetEventHandler<IPointerClickHandler>(hit);
  if (!handler) handler = EventSystem::GetEventHandler<IPointerDownHandler>(hit);
  // The tap reaches the object when it is the handler, or lies between
  // the hit graphic and the handler (a label inside a button, say).
  bool onChain = false;
  // With no handler the walk goes on to the root, so the object then counts when it is the hit
  // itself or an ancestor of it.
  for (GameObject* g = hit; g; g = g->parent()) {
    if (g == object) onChain = true;
    if (g == handler) break;
  }
  if (!onChain) return false;
  if (handler)
    if (auto* s = handler->GetComponent<Selectable>(); s && !s->IsInteractable()) return false;
  return true;
}

}  // namespace ui
}  // namespace engine
