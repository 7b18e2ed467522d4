/*
 * Carries out the two hints on the live buttons and then saves the outcome. The button labels are
 * the working data: they are read through GamePlayManager, folded to one case and compared with
 * Answer, so GameManager and Answer must both belong to the current level before either hint runs.
 * Removing letters blanks whatever the answer does not account for. Revealing one picks a slot,
 * frees its letter from the pool or from a wrong slot, fixes it in place, saves both the row and
 * the pool, and finally has the row checked.
 */
#include "game/gameplay/hint_manager.h"

#include <algorithm>

#include "engine/debug.h"
#include "game/core/players_manager.h"
#include "game/gameplay/answer_button.h"
#include "game/gameplay/game_play_manager.h"
#include "game/gameplay/game_random.h"
#include "game/gameplay/text_case.h"

namespace game {

namespace {

constexpr engine::Color kRevealedColor{0, 1, 0, 1};

// The first letter of a button's label in its compared form (lower case,
// see TextCase::Fold); 0 when the label is empty.
char32_t LowerLetterOf(const engine::Button* button) {
  std::u32string label = TextCase::Utf8ToU32(GamePlayManager::LabelTextOf(button));
  return label.empty() ? U'\0' : TextCase::Fold(label[0]);
}

// Takes out one occurrence only, so a letter that stands twice in the answer can be claimed twice
// and no more.
bool TakeFrom(std::u32string& list, char32_t letter) {
  auto it = std::find(list.begin(), list.end(), letter);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

void HintManager::SaveGuessLetters() {
  GamePlayManager* game = GameManager.get();
  if (!game) return;
  // The saved pool includes typed letters at the positions they came from, so it does not depend
  // on what currently stands in the slots.
  const std::string pool = game->BuildSavedPool();
  if (game->IsDaylyQuest)
    PlayersManager::Instance()->SaveDailyGuessLetters(pool);
  else
    PlayersManager::Instance()->SaveCurrentGuessLetters(pool);
}

void HintManager::RemoveLetters() {
  GamePlayManager* game = GameManager.get();
  if (!game) return;
  // Pool and slots draw on this one list, pool first. For "book", a pool of b, o, x and slots of
  // o, k, z claim b, o, then o, k; x and z are cleared.
  std::u32string remaining = TextCase::Fold(TextCase::Utf8ToU32(Answer));

  for (auto& handle : game->GuessButtons) {
    engine::Button* button = handle.get();
    if (!button) continue;
    const char32_t letter = LowerLetterOf(button);
    if (letter != U'\0' && TakeFrom(remaining, letter)) continue;
    game->ClearGuessButton(button);
  }
  for (engine::Button* slot : game->AnswerSlots()) {
    const char32_t letter = LowerLetterOf(slot);
    // Empty slots are passed over before TakeFrom runs, so they use up no letter of the answer.
    if (letter == U'\0' || TakeFrom(remaining, letter)) continue;
    // A wrong letter in a slot is gone, not returned to the pool.
    game->ClearAnswerButton(slot);
  }
  SaveGuessLetters();
}

void HintManager::RevealLetter() {
  GamePlayManager* game = GameManager.get();
  if (!game) return;
  const std::u32string answer = TextCase::Utf8ToU32(Answer);
  const std::u32string lower = TextCase::Fold(answer);
  std::vector<engine::Button*> slots = game->AnswerSlots();
  // The smaller of the two sizes keeps every index drawn below valid for both the answer and the
  // row.
  const int length = static_cast<int>(std::min(lower.size(), slots.size()));
  if (length == 0) return;

  // A slot that already holds its right letter is drawn again; when every
  // slot does, there is nothing to reveal.
  bool anyOpen = false;
  for (int i = 0; i < length; ++i)
    if (LowerLetterOf(slots[static_cast<size_t>(i)]) != lower[static_cast<size_t>(i)]) anyOpen = true;
  // The draw below repeats until it meets an open slot, so without this return a fully correct row
  // would keep it running forever.
  if (!anyOpen) {
    engine::Debug::LogWarning("HintManager: every slot already holds its letter; nothing to reveal");
    return;
  }

  int index = 0;
  char32_t letter = U'\0';
  engine::Button* slot = nullptr;
  for (;;) {
    index = GameRandom::Range(0, length);
    letter = lower[static_cast<size_t>(index)];
    slot = slots[static_cast<size_t>(index)];
    // For "cat" with slots c, empty, x: index 0 is drawn again, index 1 is used at once, and index
    // 2 first sends x back.
    const char32_t current = LowerLetterOf(slot);
    if (current == U'\0') break;
    if (current == letter) continue;
    game->OnAnswerBtnClick(slot);  // the wrong letter goes back to its pool button
    break;
  }

  auto findInPool = [&]() -> engine::Button* {
    for (auto& handle : game->GuessButtons)
      if (handle && LowerLetterOf(handle.get()) == letter) return handle.get();
    return nullptr;
  };
  engine::Button* source = findInPool();
  if (!source) {
    // The letter stands in a wrong slot: send it back to the pool first.
    for (int i = 0; i < static_cast<int>(slots.size()); ++i) {
      engine::Button* other = slots[static_cast<size_t>(i)];
      // A slot past the answer's end counts as wrong, while one that rightly holds the same letter
      // is kept. Revealing an o of "noon" may take an o from slot 0 but not from slot 2.
      const bool wrongPlace = i >= static_cast<int>(lower.size()) || lower[static_cast<size_t>(i)] != letter;
      auto* otherAnswer = other->gameObject()->GetComponent<AnswerButton>();
      if (LowerLetterOf(other) == letter && wrongPlace && !(otherAnswer && otherAnswer->IsOpenedByHint)) {
        game->OnAnswerBtnClick(other);
        break;
      }
    }
    source = findInPool();
  }
  if (source) {
    // The pool button gives up its letter, otherwise the player could place the revealed letter a
    // second time.
    game->ClearGuessButton(source);
  } else {
    engine::Debug::LogWarning("HintManager: the revealed letter was found neither in the pool nor in a wrong slot");
  }

  if (auto* label = GamePlayManager::LabelOf(slot->gameObject())) {
    label->text = TextCase::U32ToUtf8(TextCase::ToUpper(letter));
    label->color = kRevealedColor;
  }
  slot->interactable = false;
  // The mark outlasts the tap lock as a rule for other code: Backspace and later reveals skip a
  // slot that carries it.
  if (auto* answerButton = slot->gameObject()->GetComponent<AnswerButton>()) answerButton->IsOpenedByHint = true;
  // The label was written directly rather than through a pool tap, so the letter has to be counted
  // here.
  ++game->_totalEnteredLettersCount;

  PlayersManager* players = PlayersManager::Instance();
  std::u32string saved = game->IsDaylyQuest ? players->GetDaylyAnswerLetters(game->OpenQuestTimeResponce)
                                            : players->GetCurrentAnswerLetters();
  // A saved row of another length does not fit this answer and is replaced by all stars, the sign
  // for unrevealed places. Revealing index 1 of "cat" then turns "***" into "*a*".
  if (saved.size() != answer.size()) saved.assign(answer.size(), U'*');
  saved[static_cast<size_t>(index)] = answer[static_cast<size_t>(index)];
  const std::string savedText = TextCase::U32ToUtf8(saved);
  if (game->IsDaylyQuest)
    players->SaveDaylyAnswerLetters(savedText);
  else
    players->SaveCurrentAnswerLetters(savedText);

  // The save comes before the check, because a reveal that completes the row can set off the move
  // to the next level.
  SaveGuessLetters();
  game->CheckEnteredCharsCount(true);
}

}  // namespace game
