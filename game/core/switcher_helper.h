#pragma once
// A two-state switch built on a slider with the range 0 to 1.
#include "engine/component.h"
#include "engine/object.h"

namespace engine {
class Slider;
}

namespace game {

class SwitcherHelper : public engine::Behaviour {
 public:
  engine::Handle<engine::Slider> _slider;
  float _lastValue = 0;

  void SetState(bool on);  // a stored state, without the change event
  void ChangeState();      // a tap
  void OnDrag();           // fractional values while dragged
  void OnDrop();           // whole numbers again: snaps to 0 or 1

  void Awake() override;

 private:
  engine::Slider* TakeSlider();
};

}  // namespace game
