/*
 * Turns typed text, Backspace and Ctrl+H into presses of the on-screen buttons and never moves a
 * letter itself. Update first looks for input, then asks GameHasKeyboard whether the panel is in
 * view and uncovered, and only then handles letters, Backspace and the hints key, in that order.
 * The two search methods read the live buttons on each call and report whether a press was
 * accepted.
 */
#include "game/gameplay/keyboard_play.h"

#include "engine/input.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "game/core/transition_panels_manager.h"
#include "game/gameplay/answer_button.h"
#include "game/gameplay/game_play_manager.h"
#include "game/gameplay/gameplay_links.h"
#include "game/gameplay/text_case.h"

namespace game {

bool KeyboardPlay::GameHasKeyboard() {
  auto* panels = TransitionPanelsManager::Existing();
  if (panels && (panels->WindowIsOpen || panels->IsCurrentWindowShown())) return false;
  // A selected text field blocks typing only while it is active; a hidden one that is still
  // selected does not.
  engine::GameObject* selected = engine::EventSystem::current().currentSelectedGameObject();
  if (selected && selected->activeInHierarchy() && selected->GetComponent<engine::InputField>()) return false;
  auto* game = GamePlayManager::Existing();
  return game && game->GuessLettersGroup && game->GuessLettersGroup->activeInHierarchy();
}

void KeyboardPlay::Update() {
  const std::string& typed = engine::Input::typedText();
  const bool backspace = engine::Input::GetKeyDown(engine::Key::Backspace);
  const bool hints = engine::Input::GetKeyDown(engine::Key::CtrlH);
  if ((typed.empty() && !backspace && !hints) || !GameHasKeyboard()) return;
  // Several letters can arrive in one frame and are judged one by one: "ab" with only a in the
  // pool gives one press and one wrong sound.
  for (char32_t letter : TextCase::Utf8ToU32(typed))
    if (!TypeLetter(letter)) links::PlayWrongSound();
  if (backspace) TakeBackLastLetter();
  if (hints)
    if (auto* game = GamePlayManager::Existing(); game && game->HintsBtn)
      static_cast<void>(game->HintsBtn->PressIfTappable());  // false: the button is not the player's now
}

bool KeyboardPlay::TypeLetter(char32_t letter) {
  auto* game = GamePlayManager::Existing();
  if (!game) return false;
  const char32_t wanted = TextCase::Fold(letter);
  for (const auto& handle : game->GuessButtons) {
    engine::Button* button = handle.get();
    if (!button) continue;
    // An empty button has a label of size 0 and cannot match. When a matching button refuses the
    // press, the search goes on to the next one with that letter.
    const std::u32string label = TextCase::Utf8ToU32(GamePlayManager::LabelTextOf(button));
    // A lesson lock, backdrop or window over the button refuses the key as it would a tap.
    if (label.size() == 1 && TextCase::Fold(label[0]) == wanted && button->PressIfTappable()) return true;
  }
  return false;
}

bool KeyboardPlay::TakeBackLastLetter() {
  auto* game = GamePlayManager::Existing();
  if (!game) return false;
  const std::vector<engine::Button*> slots = game->AnswerSlots();
  // Searches from the end of the row. With c, a revealed a, and an empty slot, it is the c that
  // goes back.
  for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
    engine::Button* slot = *it;
    auto* answerButton = slot->gameObject()->GetComponent<AnswerButton>();
    if (GamePlayManager::LabelTextOf(slot).empty() || (answerButton && answerButton->IsOpenedByHint)) continue;
    // A refused press ends the search, so that an earlier letter is not taken back in place of the
    // last one.
    return slot->PressIfTappable();  // false: the last letter is not the player's to take back now
  }
  return false;
}

}  // namespace game
