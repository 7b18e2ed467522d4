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

// Puts the level that Play opens into the NumberInText of its label when
// enabled and again once the word table is (re)loaded; hidden during the
// two tutorial levels and for a repeated level, whose number the game
// panel hides too.
class CurrentLevelText : public engine::Behaviour {
 public:
  // The saved level is played as itself (the table has its word).
  static bool OpensRegularLevel(int savedLevel);
  void OnEnable() override;
  void Update() override;

 private:
  void Refresh();
  int _totalLevelsShown = -1;
};

}  // namespace game
