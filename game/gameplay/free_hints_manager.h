#pragma once
// The free-hint badges of the hint window: a count badge and a "free" mark
// in place of the price while the player holds free hints of a kind.
#include "engine/component.h"
#include "engine/event.h"
#include "engine/ui/selectable.h"

namespace game {

class FreeHintsManager : public engine::Behaviour {
 public:
  engine::Handle<engine::Button> RemoveLettersBtn;
  engine::Handle<engine::Button> RevealLetterBtn;

  void Awake() override;
  void OnEnable() override;  // the hint window is shown
  void OnDestroy() override;
  void UpdateBadges();

 private:
  engine::SubscriptionId _subscription = 0;
  bool _subscribed = false;
};

}  // namespace game
