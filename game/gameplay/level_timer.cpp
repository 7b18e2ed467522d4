#include "game/gameplay/level_timer.h"

#include "engine/application.h"
#include "engine/time.h"
#include "game/core/game_panel_layout_manager.h"
#include "game/core/players_manager.h"
#include "game/gameplay/game_play_manager.h"

namespace game {

namespace {
// Null while the scene is torn down (the player state may go first).
PlayersManager* Players() { return PlayersManager::Instance(); }
}  // namespace

void LevelTimer::Awake() {
  if (auto* players = Players()) TotalTime = players->GetCurrentLevelDuration();
  _started = GamePlayManager::RegularLevelStarted.Subscribe([this] { OnRegularLevelStarted(); });
  _completed =
      GamePlayManager::RegularLevelCompleted.Subscribe([this](bool repeat) { OnRegularLevelCompleted(repeat); });
  _hidden = GamePanelLayoutManager::GamePanelHidden.Subscribe([this] { OnGamePanelHidden(); });
}

void LevelTimer::OnDestroy() {
  GamePlayManager::RegularLevelStarted.Unsubscribe(_started);
  GamePlayManager::RegularLevelCompleted.Unsubscribe(_completed);
  GamePanelLayoutManager::GamePanelHidden.Unsubscribe(_hidden);
  SingletonCleanUp();
}

void LevelTimer::OnRegularLevelStarted() {
  if (auto* players = Players()) TotalTime = players->GetCurrentLevelDuration();
  needTrackTime = true;
}

void LevelTimer::Update() {
  // Time away from the game does not count: on a desktop the frames go on
  // while another window has the focus.
  if (needTrackTime && engine::Application::Get().hasFocus())
    TotalTime += static_cast<float>(engine::Time::deltaTime());
}

void LevelTimer::OnApplicationFocus(bool hasFocus) {
  if (!hasFocus && needTrackTime)
    if (auto* players = Players()) players->SaveCurrentLevelDuration(TotalTime);
}

void LevelTimer::OnGamePanelHidden() {
  if (needTrackTime)
    if (auto* players = Players()) players->SaveCurrentLevelDuration(TotalTime);
  needTrackTime = false;
}

void LevelTimer::OnRegularLevelCompleted(bool /*isRepeat*/) { needTrackTime = false; }

}  // namespace game
