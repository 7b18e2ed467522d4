/*
 * Defines the tutorial's steps and the table that pairs their values with their names for
 * EnumNames.
 */
#pragma once
// Steps of the first-levels tutorial, stored as an int under "TutorialSteps".
#include <array>
#include <string_view>
#include <utility>

#include "game/core/enum_util.h"

namespace game {

// The numbers are the stored form, so existing values must keep theirs. PRECOMPLETED (5) lies
// above COMPLETED (4), so a test for at least COMPLETED covers both.
enum class TutorialStep {
  START_GAME = 0,
  LETTERS_IN_ROW = 1,
  HINTS_REMOVE = 2,
  HINTS_REVEAL = 3,
  COMPLETED = 4,
  PRECOMPLETED = 5,
};

template <>
struct EnumNames<TutorialStep> {
  // A new step needs an entry here and a larger array size.
  static constexpr std::array<std::pair<std::string_view, TutorialStep>, 6> entries{{
      {"START_GAME", TutorialStep::START_GAME},
      {"LETTERS_IN_ROW", TutorialStep::LETTERS_IN_ROW},
      {"HINTS_REMOVE", TutorialStep::HINTS_REMOVE},
      {"HINTS_REVEAL", TutorialStep::HINTS_REVEAL},
      {"COMPLETED", TutorialStep::COMPLETED},
      {"PRECOMPLETED", TutorialStep::PRECOMPLETED},
  }};
};

}  // namespace game
