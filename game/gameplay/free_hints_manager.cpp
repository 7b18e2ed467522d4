/*
 * Keeps the free-hint marks of the two hint buttons in step with the player's stock. A change
 * event and each showing of the window both lead to UpdateBadges, which reads the two counts and
 * switches price, free mark and count badge. The marks stay as they are until the tutorial is
 * completed.
 */
#include "game/gameplay/free_hints_manager.h"

#include <string>

#include "engine/game_object.h"
#include "engine/ui/text.h"
#include "game/core/players_manager.h"
#include "game/gameplay/game_play_manager.h"
#include "game/gameplay/tutorial_manager.h"

namespace game {

namespace {

void UpdateBadge(engine::Button* button, int count) {
  if (!button) return;
  engine::GameObject* object = button->gameObject();
  if (engine::GameObject* price = GamePlayManager::PriceMark(button)) price->SetActive(count <= 0);
  if (engine::GameObject* free = GamePlayManager::FreeMark(button)) free->SetActive(count > 0);
  engine::GameObject* parent = object->parent();
  if (!parent) return;
  // The badge stands next to the button under the same parent: right after
  // it, else right before it.
  engine::GameObject* badge = nullptr;
  const int index = object->GetSiblingIndex();
  // For a button at index 0 only index 1 is tried, since -1 is out of range.
  for (int at : {index + 1, index - 1}) {
    if (at < 0 || at >= static_cast<int>(parent->childCount())) continue;
    engine::GameObject* child = parent->GetChild(static_cast<size_t>(at));
    if (child->name == "FreeHintsCount") {
      badge = child;
      break;
    }
  }
  if (!badge) return;
  badge->SetActive(count > 0);
  if (badge->childCount() > 0)
    if (auto* label = badge->GetChild(0)->GetComponent<engine::Text>()) label->text = std::to_string(count);
}

}  // namespace

void FreeHintsManager::Awake() {
  _subscription = PlayersManager::OnFreeHintCountChange.Subscribe([this] { UpdateBadges(); });
  _subscribed = true;
}

void FreeHintsManager::OnDestroy() {
  // The event is static and outlives this object, so a subscription left behind would call into a
  // destroyed manager.
  if (_subscribed) PlayersManager::OnFreeHintCountChange.Unsubscribe(_subscription);
  _subscribed = false;
}

void FreeHintsManager::OnEnable() {
  // Using a hint switches both buttons off. Reveal comes back here, remove only if it is still
  // unused on this level.
  if (RevealLetterBtn) RevealLetterBtn->interactable = true;
  if (auto* game = GamePlayManager::Existing()) game->SetHintsButtonInteractable();
  UpdateBadges();
}

void FreeHintsManager::UpdateBadges() {
  if (TutorialManager::GetCurrentTutorialStep() != TutorialStep::COMPLETED) return;
  PlayersManager* players = PlayersManager::Instance();
  if (!players) return;
  UpdateBadge(RevealLetterBtn.get(), players->GetFreeHintsCount(BenefitType::FREE_HINT_REVEAL));
  UpdateBadge(RemoveLettersBtn.get(), players->GetFreeHintsCount(BenefitType::FREE_HINT_REMOVE));
}

}  // namespace game
