#include "game/gameplay/level_timer.h"

#include "engine/time.h"
#include "game/core/game_panel_layout_manager.h"
#include "game/core/players_manager.h"
#include "game/gameplay/game_play_manager.h"

namespace game {

void LevelTimer::Awake() {
  TotalTime = PlayersManager::Instance()->GetCurrentLevelDuration();
  _started = GamePlayManager::RegularLevelStarted.Subscribe([this] { OnRegularLevelStarted(); });
  _completed = GamePlayManager::RegularLevelCompleted.Subscribe([this](bool repeat) { OnRegularLevelCompleted(repeat); });
  _hidden = GamePanelLayoutManager::GamePanelHidden.Subscribe([this] { OnGamePanelHidden(); });
}

void LevelTimer::OnDestroy() {
  GamePlayManager::RegularLevelStarted.Unsubscribe(_started);
  GamePlayManager::RegularLevelCompleted.Unsubscribe(_completed);
  GamePanelLayoutManager::GamePanelHidden.Unsubscribe(_hidden);
  SingletonCleanUp();
}

void LevelTimer::OnRegularLevelStarted() {
  TotalTime = PlayersManager::Instance()->GetCurrentLevelDuration();
  needTrackTime = true;
}

void LevelTimer::Update() {
  if (needTrackTime) TotalTime += static_cast<float>(engine::Time::deltaTime());
}

void LevelTimer::OnApplicationFocus(bool hasFocus) {
  if (!hasFocus && needTrackTime) PlayersManager::Instance()->SaveCurrentLevelDuration(TotalTime);
}

void LevelTimer::OnGamePanelHidden() {
  if (needTrackTime) PlayersManager::Instance()->SaveCurrentLevelDuration(TotalTime);
  needTrackTime = false;
}

void LevelTimer::OnRegularLevelCompleted(bool /*isRepeat*/) { needTrackTime = false; }

}  // namespace game
