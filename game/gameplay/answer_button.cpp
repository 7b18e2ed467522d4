/*
 * Hooks the slot's button click to the game manager for as long as the slot lives, and passes on
 * taps only for letters that no hint revealed.
 */
#include "game/gameplay/answer_button.h"

#include "engine/game_object.h"
#include "engine/ui/selectable.h"
#include "game/gameplay/game_play_manager.h"

namespace game {

void AnswerButton::Start() {
  if (auto* button = gameObject()->GetComponent<engine::Button>())
    _listener = button->onClick.AddListener([this] { OnClick(); });
}

void AnswerButton::OnDestroy() {
  // Zero means no listener is held, so there is nothing to remove.
  if (_listener == 0) return;
  if (auto* button = gameObject()->GetComponent<engine::Button>()) button->onClick.RemoveListener(_listener);
  _listener = 0;
}

void AnswerButton::OnClick() {
  if (IsOpenedByHint) return;
  if (auto* manager = GamePlayManager::Existing())
    manager->OnAnswerBtnClick(gameObject()->GetComponent<engine::Button>());
}

}  // namespace game
