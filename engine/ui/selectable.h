#pragma once
// Controls: the Selectable base with its colour-tint transition, Button,
// Toggle and ToggleGroup, Slider and Scrollbar.
#include <functional>
#include <vector>

#include "engine/event.h"
#include "engine/object.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"

namespace engine {

struct ColorBlock {
  Color normalColor = Color::White();
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color selectedColor{0.96f, 0.96f, 0.96f, 1};
  Color disabledColor{1, 1, 1, 0.5f};  // the disabled look: 50 % opacity
  float colorMultiplier = 1;
};

class Selectable : public Behaviour, public IPointerDownHandler, public IPointerUpHandler {
 public:
  enum class Transition { None, ColorTint };
  bool interactable = true;
  Transition transition = Transition::ColorTint;
  ColorBlock colors;
  Handle<Graphic> targetGraphic;  // defaults to the Graphic on the same object
  // The disabled look also fades the control's children (labels, icons).
  bool fadeChildrenWhenDisabled = true;

  // interactable, and no CanvasGroup above it says otherwise.
  bool IsInteractable() const;
  bool isPressed() const { return pressed_; }

  void Awake() override;
  void OnDisable() override;
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;

  // Applies the colour of the current state; run by the layout pass.
  void RefreshTransition();
  Graphic* resolvedTarget() const;

 protected:
  bool pressed_ = false;
};

// The click event of a button: the scene's own bindings run first, then
// listeners added at run time, which can be removed without touching the
// scene's.
class ButtonClickedEvent {
 public:
  using Listener = std::function<void()>;
  void AddPersistentListener(Listener listener) { persistent_.push_back(std::move(listener)); }
  SubscriptionId AddListener(Listener listener);
  void RemoveListener(SubscriptionId id);
  void RemoveAllListeners();  // the run-time ones only
  size_t GetPersistentEventCount() const { return persistent_.size(); }
  size_t GetRuntimeEventCount() const;
  void Invoke();

 private:
  std::vector<Listener> persistent_;
  std::vector<std::pair<SubscriptionId, Listener>> runtime_;
  SubscriptionId lastId_ = 0;
};

class Button : public Selectable, public IPointerClickHandler {
 public:
  ButtonClickedEvent onClick;
  void OnPointerClick(PointerEventData& e) override;
  // As if tapped (when active and interactable).
  void Press();
  // A key standing in for a tap: presses only when a tap at the button's
  // centre would reach it now (shown, interactable, nothing over it).
  // False when it did not.
  bool PressIfTappable();
};

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  Handle<Graphic> graphic;  // shown while on
  Event<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  void SetIsOn(bool value) { Set(value, true); }
  void SetIsOnWithoutNotify(bool value) { Set(value, false); }
  ToggleGroup* group() const { return group_.get(); }
  void SetGroup(ToggleGroup* group);

  void OnPointerClick(PointerEventData& e) override;
  void OnEnable() override;
  void Start() override;
  void OnDestroy() override;

 private:
  friend class ToggleGroup;
  void Set(bool value, bool notify);
  void ShowGraphic();
  bool isOn_ = false;
  Handle<ToggleGroup> group_;
};

class ToggleGroup : public Behaviour {
 public:
  bool allowSwitchOff = false;
  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  void SetAllTogglesOff(bool notify = true);
  void Start() override;

 private:
  friend class Toggle;
  void Register(Toggle* t);
  void Unregister(Toggle* t);
  void NotifyToggleOn(Toggle* t, bool notify);
  void EnsureValidState();
  std::vector<Handle<Toggle>> toggles_;
};

class Slider : public Selectable, public IDragHandler, public IBeginDragHandler {
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
  Direction direction = Direction::LeftToRight;
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  Handle<GameObject> fillRect;
  Handle<GameObject> handleRect;
  Event<float> onValueChanged;

  float value() const { return value_; }
  void SetValue(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float normalizedValue() const;
  void SetNormalizedValue(float n) { SetValue(Lerp(minValue, maxValue, n)); }

  void OnEnable() override;
  void OnPointerDown(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void UpdateVisuals();

 private:
  void Set(float v, bool notify);
  void FromPointer(Vec2 screen);
  float value_ = 0;
};

class Scrollbar : public Selectable, public IDragHandler, public IBeginDragHandler {
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
  Direction direction = Direction::BottomToTop;
  Handle<GameObject> handleRect;
  float size = 0.2f;  // 0..1 share of the track the handle takes
  Event<float> onValueChanged;

  float value() const { return value_; }
  void SetValue(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }

  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void UpdateVisuals();

 private:
  void Set(float v, bool notify);
  float value_ = 0;
  float grab_ = 0;
};

}  // namespace engine
