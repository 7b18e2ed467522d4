#include "game/core/lobby_labels.h"

#include "engine/game_object.h"
#include "engine/ui/text.h"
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

void CurrentLevelText::OnEnable() {
  auto* players = PlayersManager::Instance();
  if (!players) return;
  const int level = players->GetCurrentLevel();
  // Back to the localized template, so the number can be formatted in again.
  if (seams::LocalizeLabelAgain) seams::LocalizeLabelAgain(gameObject(), true);
  if (auto* number = gameObject()->GetComponent<NumberInText>()) number->Number = level;
  if (auto* label = gameObject()->GetComponent<engine::Text>()) label->SetEnabled(level >= 1);
}

}  // namespace game
