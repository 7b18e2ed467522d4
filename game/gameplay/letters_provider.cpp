/*
 * Builds a level's letter pool: the answer's letters are spread over the positions, and the places
 * left over get decoys from the alphabet. Each call resets the two static buffers, places the
 * word, then fills what is still free, and the decoy step relies on the word being in place
 * already. The returned reference points at the shared buffer, which the next call overwrites, so
 * a caller that keeps the pool must copy it.
 */
#include "game/gameplay/letters_provider.h"

#include <algorithm>
#include <string>

#include "engine/debug.h"
#include "game/content/words_data_manager.h"
#include "game/gameplay/game_random.h"
#include "game/gameplay/text_case.h"
#include "game/gameplay/tutorial_manager.h"

namespace game {

std::vector<int> LettersProvider::_freePositions;
std::u32string LettersProvider::_letters;

namespace {

// The alphabet as letters, converted once per distinct alphabet text.
const std::u32string& AlphabetLetters(std::string_view alphabet) {
  static std::string lastText;
  static std::u32string letters;
  static bool converted = false;
  // Only the latest alphabet is held; a different text converts again and replaces the letters
  // behind references returned earlier.
  if (!converted || alphabet != lastText) {
    lastText.assign(alphabet);
    letters = TextCase::Utf8ToU32(alphabet);
    converted = true;
  }
  return letters;
}

bool InPool(const std::u32string& pool, char32_t letter) {
  return std::find(pool.begin(), pool.end(), letter) != pool.end();
}

}  // namespace

const std::u32string& LettersProvider::GetLettersForLevel(std::string_view answer, bool isDaylyQuest, TutorialStep step,
                                                          std::string_view alphabet) {
  _freePositions.clear();
  for (int i = 0; i < GUESS_LETTERS_COUNT; ++i) _freePositions.push_back(i);
  // Zero marks a place not filled yet; it equals no ordinary letter, so it does not disturb the
  // InPool checks.
  _letters.assign(GUESS_LETTERS_COUNT, U'\0');

  std::u32string word = TextCase::ToLower(TextCase::Utf8ToU32(answer));
  if (word.size() > static_cast<size_t>(GUESS_LETTERS_COUNT)) {
    engine::Debug::LogError("LettersProvider: the answer \"" + std::string(answer) + "\" has more than " +
                            std::to_string(GUESS_LETTERS_COUNT) + " letters; the pool holds its first " +
                            std::to_string(GUESS_LETTERS_COUNT));
    // Placement uses up one free position per letter, so a longer word would run out of positions
    // and index an empty list.
    word.resize(GUESS_LETTERS_COUNT);
  }

  const bool tutorialPlacement =
      !isDaylyQuest && (step == TutorialStep::START_GAME || step == TutorialStep::LETTERS_IN_ROW);
  if (tutorialPlacement) {
    for (size_t i = 0; i < word.size(); ++i) {
      // Tutorial words take every second place, so "cat" lands on 0, 2 and 4. In a pool of 12, a
      // seventh letter asks for 12, which does not exist, and gets the lowest free place, 1.
      int position = static_cast<int>(2 * i);
      auto it = std::find(_freePositions.begin(), _freePositions.end(), position);
      if (it == _freePositions.end()) it = _freePositions.begin();  // a word longer than 6 letters
      position = *it;
      _letters[static_cast<size_t>(position)] = word[i];
      _freePositions.erase(it);
    }
  } else {
    // With -3 the barred place for the first letter is -1, which matches no position, so that
    // letter may go anywhere.
    int previous = -3;
    for (char32_t letter : word) {
      const int count = static_cast<int>(_freePositions.size());
      int index = GameRandom::Range(0, count);
      // Never two places after the previous letter, unless that place is the
      // only one left (the last letter of a 12-letter word).
      while (_freePositions[static_cast<size_t>(index)] == previous + 2 && count > 1)
        index = GameRandom::Range(0, count);
      const int position = _freePositions[static_cast<size_t>(index)];
      _letters[static_cast<size_t>(position)] = letter;
      previous = position;
      _freePositions.erase(_freePositions.begin() + index);
    }
  }

  const std::u32string& letters = AlphabetLetters(alphabet);
  // The decoys must be pairwise different and outside the word: make sure the
  // alphabet can supply them before drawing, so that a short alphabet cannot
  // make the draw endless.
  size_t available = 0;
  {
    // Starting from the placed word and adding each new letter counts repeats in the alphabet
    // once. With 26 distinct letters and "cat", 23 are available for the 9 decoys of a 12-place
    // pool.
    std::u32string seen = _letters;
    for (char32_t c : letters)
      if (!InPool(seen, c)) {
        seen.push_back(c);
        ++available;
      }
  }
  if (available < _freePositions.size()) {
    engine::Debug::LogError("LettersProvider: the alphabet has " + std::to_string(available) +
                            " letters outside the answer \"" + std::string(answer) + "\" for " +
                            std::to_string(_freePositions.size()) + " decoys; the rest stay empty");
  }
  const int alphabetLength = static_cast<int>(letters.size());
  for (int position : _freePositions) {
    if (available == 0) {
      // The star is also the saved form of an empty button. With the alphabet "abct" and "cat",
      // the first free place gets b and the others get stars.
      _letters[static_cast<size_t>(position)] = U'*';
      continue;
    }
    char32_t decoy;
    do {
      // Draws from the whole alphabet until a letter is new to the pool. Letters are compared as
      // they stand, so the alphabet must be lower case like the word.
      decoy = letters[static_cast<size_t>(GameRandom::Range(0, alphabetLength))];
    } while (InPool(_letters, decoy));
    _letters[static_cast<size_t>(position)] = decoy;
    // Each decoy uses up one unused letter; keeping this count exact is what guarantees that the
    // draw above ends.
    --available;
  }
  return _letters;
}

}  // namespace game

namespace game {

const std::u32string& LettersProvider::GetLettersForLevel(std::string_view answer, bool isDaylyQuest) {
  // Step and alphabet are read at the moment of the call, so a change in either takes effect with
  // the next pool built.
  return GetLettersForLevel(answer, isDaylyQuest, TutorialManager::GetCurrentTutorialStep(),
                            WordsDataManager::Alphabet);
}

}  // namespace game
