#pragma once
// The pool of letter buttons of a level: every letter of the answer at a
// position of the pool, the other positions filled with decoys from the
// language's alphabet, all pairwise different from the answer's letters.
#include <string>
#include <string_view>
#include <vector>

#include "game/core/tutorial_step.h"

namespace game {

class LettersProvider {
 public:
  static constexpr int GUESS_LETTERS_COUNT = 12;

  // The pool for the answer: 12 letters, lower-cased answer letters plus
  // decoys. During the first tutorial steps (and never for the daily level)
  // the answer stands in order at positions 0, 2, 4, ...; otherwise its
  // letters go to random positions, never two places after the letter placed
  // just before. The result is shared working storage that the next call
  // overwrites: turn it into text at once (TextCase::U32ToUtf8).
  static const std::u32string& GetLettersForLevel(std::string_view answer, bool isDaylyQuest);

  // The same with the tutorial step and the alphabet given.
  static const std::u32string& GetLettersForLevel(std::string_view answer, bool isDaylyQuest, TutorialStep step,
                                                  std::string_view alphabet);

 private:
  static std::vector<int> _freePositions;
  static std::u32string _letters;
};

}  // namespace game
