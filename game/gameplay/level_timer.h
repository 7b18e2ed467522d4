#pragma once
// The time the player spends on the current regular level, kept across
// pauses, visits to the lobby and restarts ("current_level_duration").
#include "engine/event.h"
#include "game/core/mono_singleton.h"

namespace game {

class LevelTimer : public MonoSingleton<LevelTimer> {
 public:
  float TotalTime = 0;
  bool needTrackTime = false;

  void Awake() override;
  void Update() override;
  void OnApplicationFocus(bool hasFocus) override;
  void OnDestroy() override;

 private:
  void OnRegularLevelStarted();
  void OnRegularLevelCompleted(bool isRepeat);
  void OnGamePanelHidden();
  engine::SubscriptionId _started = 0, _completed = 0, _hidden = 0;
};

}  // namespace game
