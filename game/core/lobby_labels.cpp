#include "game/core/lobby_labels.h"

#include "engine/game_object.h"
#include "engine/ui/text.h"
#include "game/core/level_count.h"
#include "game/core/players_manager.h"
#include "game/core/seams.h"
#include "game/core/small_widgets.h"

namespace game {

void CoinsText::Refresh() {
  auto* label = gameObject()->GetComponent<engine::Text>();
  auto* players = PlayersManager::Instance();
  if (label && players) label->text = std::to_string(players->GetCoinsAmount());
}

void CoinsText::OnEnable() {
  Refresh();
  if (FollowChanges && !_subscription) {
    engine::Handle<CoinsText> self(this);
    _subscription = PlayersManager::OnDataChange.Subscribe([self] {
      if (self) self->Refresh();
    });
  }
}

void CoinsText::OnDisable() {
  if (_subscription) PlayersManager::OnDataChange.Unsubscribe(_subscription);
  _subscription = 0;
}

void CurrentLevelText::OnEnable() { Refresh(); }

void CurrentLevelText::Update() {
  if (LevelCount::TotalLevels != _totalLevelsShown) Refresh();
}

bool CurrentLevelText::OpensRegularLevel(int savedLevel) {
  return savedLevel >= 1 && seams::content.LevelAnswer && !seams::content.LevelAnswer(savedLevel).empty();
}

void CurrentLevelText::Refresh() {
  _totalLevelsShown = LevelCount::TotalLevels;
  auto* players = PlayersManager::Instance();
  if (!players) return;
  // Play opens the saved level when the table has its word, else a
  // repeated level, whose number the game panel hides: so does the label.
  const int level = players->GetSavedRealCurrentLevel();
  const bool shown = OpensRegularLevel(level);
  // Back to the localized template, so the number can be formatted in again.
  if (seams::localization.LocalizeLabelAgain) seams::localization.LocalizeLabelAgain(gameObject(), true);
  if (auto* number = gameObject()->GetComponent<NumberInText>()) {
    number->Number = level;
    if (number->started()) number->ApplyNumber();
  }
  if (auto* label = gameObject()->GetComponent<engine::Text>()) label->SetEnabled(shown);
}

}  // namespace game
