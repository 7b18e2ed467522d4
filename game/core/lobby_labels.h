#pragma once
// Labels that show the player's state: the coin balance and the current
// level on the lobby's play button.
#include "engine/component.h"
#include "engine/event.h"

namespace game {

// Shows GetCoinsAmount when enabled and, with FollowChanges, after every
// OnDataChange. Labels that animate their count (the game panel's) leave
// FollowChanges off and are driven by their owner.
class CoinsText : public engine::Behaviour {
 public:
  bool FollowChanges = true;
  void Refresh();
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::SubscriptionId _subscription = 0;
};

// Puts the current level into the NumberInText of its label when enabled;
// hidden during the two tutorial levels, which have no number to show.
class CurrentLevelText : public engine::Behaviour {
 public:
  void OnEnable() override;
};

}  // namespace game
