#include "game/core/switcher_helper.h"

#include "engine/game_object.h"
#include "engine/ui/selectable.h"

namespace game {

engine::Slider* SwitcherHelper::TakeSlider() {
  if (!_slider) _slider = gameObject()->GetComponent<engine::Slider>();
  return _slider.get();
}

void SwitcherHelper::Awake() {
  if (auto* slider = TakeSlider()) _lastValue = slider->value();
}

void SwitcherHelper::SetState(bool on) {
  _lastValue = on ? 1.f : 0.f;
  // Restoring a stored state is no change by the player: raising the
  // change event would play the click, restart the melody and write the
  // preferences back.
  if (auto* slider = TakeSlider()) slider->SetValueWithoutNotify(_lastValue);
}

void SwitcherHelper::ChangeState() {
  const float value = _lastValue == 0 ? 1.f : 0.f;
  if (auto* slider = TakeSlider()) slider->SetValue(value);
  _lastValue = value;
}

void SwitcherHelper::OnDrag() {
  if (auto* slider = TakeSlider()) slider->wholeNumbers = false;
}

void SwitcherHelper::OnDrop() {
  if (auto* slider = TakeSlider()) {
    slider->wholeNumbers = true;
    // Re-applying the value rounds it to a whole number, as a slider with
    // whole numbers does when its setting changes.
    slider->SetValue(slider->value());
  }
}

}  // namespace game
