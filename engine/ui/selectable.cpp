/*
 * Holds the state changes and visuals of the interactive controls. Pointer handlers check
 * IsInteractable where input would change something, then update pressed_ or pass a new value to
 * the control's Set. Set redraws before it notifies, so listeners find the visuals up to date, and
 * an unchanged value raises no event. ToggleGroup writes directly into its toggles to keep one on,
 * while Slider and Scrollbar share the anchor helpers that turn a value into a place on the track.
 */
#include "engine/ui/selectable.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/ui/canvas.h"

namespace engine {

// ---- Selectable -------------------------------------------------------------

bool Selectable::IsInteractable() const {
  if (!interactable) return false;
  // The walk starts at the control's own object. A group with ignoreParentGroups still applies its
  // own flag, but ends the walk, so blocking groups further up no longer count.
  for (GameObject* g = gameObject(); g; g = g->parent()) {
    auto* group = g->GetComponent<CanvasGroup>();
    if (group && group->enabled()) {
      if (!group->interactable) return false;
      if (group->ignoreParentGroups) break;
    }
  }
  return true;
}

Graphic* Selectable::resolvedTarget() const {
  // The fallback covers calls made before Awake has filled the handle.
  if (Graphic* g = targetGraphic.get()) return g;
  return gameObject() ? gameObject()->GetComponent<Graphic>() : nullptr;
}

void Selectable::Awake() {
  if (!targetGraphic && gameObject()) targetGraphic = gameObject()->GetComponent<Graphic>();
}

void Selectable::OnDisable() {
  // Without this, a control disabled while held would return with the pressed colour if no
  // pointer-up reached it.
  pressed_ = false;
  RefreshTransition();
}

void Selectable::OnPointerDown(PointerEventData&) {
  if (!IsInteractable()) return;
  pressed_ = true;
  RefreshTransition();
}

void Selectable::OnPointerUp(PointerEventData&) {
  // There is no interactable check here, so a control that was blocked during the press is still
  // released.
  pressed_ = false;
  RefreshTransition();
}

void Selectable::RefreshTransition() {
  Graphic* g = resolvedTarget();
  if (!g) return;
  // White undoes a tint left over from ColorTint when the transition is switched at run time.
  if (transition != Transition::ColorTint) {
    g->tint = Color::White();
    return;
  }
  // Disabled wins over pressed, and pressed over normal.
  Color c = colors.normalColor;
  if (!IsInteractable())
    c = colors.disabledColor;
  else if (pressed_)
    c = colors.pressedColor;
  // The multiplier also scales alpha, and each channel is capped at 1: 0.78 times 1.5 would be
  // 1.17 and becomes 1.
  const float m = colors.colorMultiplier;
  g->tint = {std::min(1.f, c.r * m), std::min(1.f, c.g * m), std::min(1.f, c.b * m), std::min(1.f, c.a * m)};
}

// ---- Button -------------------------------------------------------------------

SubscriptionId ButtonClickedEvent::AddListener(Listener listener) {
  // Ids start at 1 and are not reused after a removal, but each event counts for itself, so an id
  // is valid only for the event that gave it out.
  SubscriptionId id = ++lastId_;
  runtime_.emplace_back(id, std::move(listener));
  return id;
}

void ButtonClickedEvent::RemoveListener(SubscriptionId id) {
  std::erase_if(runtime_, [id](auto& p) { return p.first == id; });
}

void ButtonClickedEvent::RemoveAllListeners() { runtime_.clear(); }

size_t ButtonClickedEvent::GetRuntimeEventCount() const { return runtime_.size(); }

void ButtonClickedEvent::Invoke() {
  // Copies, so a listener may add or remove listeners while this runs.
  auto persistent = persistent_;
  auto runtime = runtime_;
  // Empty functions are skipped, since calling an empty std::function throws. Listeners added
  // during this click are not in the copies and first run on the next one.
  for (auto& l : persistent)
    if (l) l();
  for (auto& [id, l] : runtime) {
    // A listener removed by an earlier one in this click does not run.
    bool stillThere = std::any_of(runtime_.begin(), runtime_.end(), [id = id](auto& p) { return p.first == id; });
    if (stillThere && l) l();
  }
}

void Button::OnPointerClick(PointerEventData&) { Press(); }

void Button::Press() {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  Handle<Button> self(this);
  onClick.Invoke();
  (void)self;
}

bool Button::PressIfTappable() {
  if (!isActiveAndEnabled() || !IsInteractable() || !ui::IsTappable(gameObject())) return false;
  Press();
  return true;
}

// ---- Toggle -----------------------------------------------------------------------

void Toggle::SetGroup(ToggleGroup* group) {
  if (ToggleGroup* old = group_.get()) old->Unregister(this);
  group_ = group;
  if (group) {
    group->Register(this);
    // A toggle that is already on takes over the new group: the others go off and raise their
    // events, while this one raises none.
    if (isOn_ && isActiveAndEnabled()) group->NotifyToggleOn(this, true);
  }
}

void Toggle::OnEnable() {
  // A disabled toggle stays registered, and Register ignores duplicates, so enabling it again does
  // not add a second entry.
  if (ToggleGroup* g = group_.get()) g->Register(this);
  ShowGraphic();
}

void Toggle::Start() { ShowGraphic(); }

void Toggle::OnDestroy() {
  if (ToggleGroup* g = group_.get()) g->Unregister(this);
}

void Toggle::Set(bool value, bool notify) {
  if (value == isOn_) {
    ShowGraphic();
    return;
  }
  ToggleGroup* g = group_.get();
  // The last one on in a group that does not allow all off stays on.
  if (!value && g && !g->allowSwitchOff && isActiveAndEnabled() && g->ActiveToggles().size() == 1 && isOn_) return;
  // The state changes before anyone is told. When B replaces A, B is already on as A goes off and
  // raises false, and only then does B raise true.
  isOn_ = value;
  ShowGraphic();
  if (value && g && isActiveAndEnabled()) g->NotifyToggleOn(this, notify);
  if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::ShowGraphic() {
  if (Graphic* g = graphic.get()) g->SetEnabled(isOn_);
}

void Toggle::OnPointerClick(PointerEventData&) {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  SetIsOn(!isOn_);
}

void ToggleGroup::Register(Toggle* t) {
  for (auto& h : toggles_)
    if (h.get() == t) return;
  toggles_.emplace_back(t);
}

void ToggleGroup::Unregister(Toggle* t) {
  // Also drops handles whose toggle no longer exists.
  std::erase_if(toggles_, [t](auto& h) { return !h || h.get() == t; });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (auto& h : toggles_)
    if (Toggle* t = h.get(); t && t->isOn() && t->isActiveAndEnabled()) out.push_back(t);
  return out;
}

bool ToggleGroup::AnyTogglesOn() const { return !ActiveToggles().empty(); }

void ToggleGroup::NotifyToggleOn(Toggle* on, bool notify) {
  // Works on a copy because listeners may register or unregister toggles. isOn_ is written
  // directly, since Set could refuse to switch a toggle off; inactive toggles are switched off
  // too.
  auto list = toggles_;
  for (auto& h : list) {
    Toggle* t = h.get();
    if (!t || t == on || !t->isOn_) continue;
    t->isOn_ = false;
    t->ShowGraphic();
    if (notify) t->onValueChanged.Invoke(false);
  }
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
  const bool old = allowSwitchOff;
  // Set refuses to switch off the last active toggle unless this flag is true. Listeners called in
  // the meantime see the temporary value.
  allowSwitchOff = true;
  auto list = toggles_;
  for (auto& h : list)
    if (Toggle* t = h.get()) t->Set(false, notify);
  allowSwitchOff = old;
}

void ToggleGroup::EnsureValidState() {
  auto on = ActiveToggles();
  if (!allowSwitchOff && on.empty()) {
    // Picks the first active toggle in registration order and returns at once, as the listeners
    // SetIsOn calls may change toggles_ during the loop.
    for (auto& h : toggles_)
      if (Toggle* t = h.get(); t && t->isActiveAndEnabled()) {
        t->SetIsOn(true);
        return;
      }
  }
  // If several are on, the one registered first stays, even when allowSwitchOff is true.
  if (on.size() > 1) NotifyToggleOn(on.front(), true);
}

void ToggleGroup::Start() { EnsureValidState(); }

// ---- Slider ---------------------------------------------------------------------

namespace {
// Both Direction enums are cast to int for these helpers, so their order must stay the same: 0 and
// 1 are horizontal, 2 and 3 vertical, and the odd ones are reversed.
bool Reversed(int d) { return d == 1 || d == 3; }
int AxisOf(int d) { return d >= 2 ? 1 : 0; }

// Anchors are fractions of the parent's rect. Only the given axis changes; equal ends give a
// point, as for a slider handle.
void PlaceAlong(GameObject* g, int axis, float from, float to) {
  if (!g) return;
  RectTransform& rt = g->rectTransform();
  if (axis == 0) {
    rt.anchorMin.x = from;
    rt.anchorMax.x = to;
  } else {
    rt.anchorMin.y = from;
    rt.anchorMax.y = to;
  }
}

// Position of a screen point along the rect of `g`, 0..1, on an axis.
float Along(GameObject* g, Vec2 screen, int axis) {
  // For a rect with y = 100 and height 200, a screen y of 150 gives (300 - 150) / 200 = 0.75. A
  // rect without extent gives 0.
  Rect r = g->rectTransform().ScreenRect();
  if (axis == 0) return r.width > 0 ? std::clamp((screen.x - r.x) / r.width, 0.f, 1.f) : 0.f;
  // Screen y grows downwards; slider values grow upwards.
  return r.height > 0 ? std::clamp((r.yMax() - screen.y) / r.height, 0.f, 1.f) : 0.f;
}
}  // namespace

float Slider::normalizedValue() const {
  // Equal limits would divide by zero. Swapped limits work: from 10 to 0, a value of 2.5 gives
  // 0.75.
  if (maxValue == minValue) return 0;
  return std::clamp((value_ - minValue) / (maxValue - minValue), 0.f, 1.f);
}

void Slider::Set(float v, bool notify) {
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  // An unchanged value still redraws, because the limits or direction may have changed since.
  if (v == value_) {
    UpdateVisuals();
    return;
  }
  value_ = v;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value_);
}

void Slider::UpdateVisuals() {
  const int d = static_cast<int>(direction);
  const int axis = AxisOf(d);
  float n = normalizedValue();
  // At n = 0.25 a reversed fill spans 0.75 to 1 with the handle at 0.75.
  if (Reversed(d)) {
    PlaceAlong(fillRect.get(), axis, 1 - n, 1);
    PlaceAlong(handleRect.get(), axis, 1 - n, 1 - n);
  } else {
    PlaceAlong(fillRect.get(), axis, 0, n);
    PlaceAlong(handleRect.get(), axis, n, n);
  }
}

void Slider::OnEnable() { UpdateVisuals(); }

void Slider::FromPointer(Vec2 screen) {
  // The pointer is measured on the parent that the anchors refer to, so the handle lands under it;
  // the handle's parent takes precedence over the fill's.
  GameObject* area = fillRect && fillRect->parent() ? fillRect->parent() : gameObject();
  if (handleRect && handleRect->parent()) area = handleRect->parent();
  const int d = static_cast<int>(direction);
  float n = Along(area, screen, AxisOf(d));
  if (Reversed(d)) n = 1 - n;
  SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& e) {
  Selectable::OnPointerDown(e);
  if (IsInteractable()) FromPointer(e.position);
}

// Nothing to record: OnDrag uses the absolute pointer position.
void Slider::OnBeginDrag(PointerEventData&) {}

void Slider::OnDrag(PointerEventData& e) {
  if (IsInteractable()) FromPointer(e.position);
}

// ---- Scrollbar ----------------------------------------------------------------------

void Scrollbar::Set(float v, bool notify) {
  v = std::clamp(v, 0.f, 1.f);
  if (v == value_) {
    UpdateVisuals();
    return;
  }
  value_ = v;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value_);
}

void Scrollbar::UpdateVisuals() {
  const int d = static_cast<int>(direction);
  const float s = std::clamp(size, 0.f, 1.f);
  // The handle travels only the part of the track it does not cover. Size 0.2 and value 0.25 give
  // 0.2 to 0.4, or 0.6 to 0.8 when reversed.
  float from = value_ * (1 - s);
  if (Reversed(d)) from = 1 - s - from;
  PlaceAlong(handleRect.get(), AxisOf(d), from, from + s);
}

void Scrollbar::OnBeginDrag(PointerEventData& e) {
  // Keeps the distance from the handle's centre to the press point, so the handle does not jump to
  // centre itself under the pointer.
  grab_ = 0;
  if (GameObject* h = handleRect.get()) {
    Rect r = h->rectTransform().ScreenRect();
    const int axis = AxisOf(static_cast<int>(direction));
    grab_ = axis == 0 ? e.pressPosition.x - r.center().x : e.pressPosition.y - r.center().y;
  }
}

void Scrollbar::OnDrag(PointerEventData& e) {
  if (!IsInteractable()) return;
  GameObject* track = handleRect && handleRect->parent() ? handleRect->parent() : gameObject();
  Rect r = track->rectTransform().ScreenRect();
  const int d = static_cast<int>(direction);
  const int axis = AxisOf(d);
  const float s = std::clamp(size, 0.f, 1.f);
  // Length of the path of the handle's centre. A track of 100 from x = 0 with size 0.2 has 80,
  // from 10 to 90, so a centre at 50 gives 0.5. A handle that fills the track has no path, and the
  // drag is ignored.
  const float length = (axis == 0 ? r.width : r.height) * (1 - s);
  if (length <= 0) return;
  float n;
  if (axis == 0)
    n = (e.position.x - grab_ - r.x - r.width * s / 2) / length;
  else
    n = (r.yMax() - (e.position.y - grab_) - r.height * s / 2) / length;
  if (Reversed(d)) n = 1 - n;
  SetValue(n);
}

}  // namespace engine
