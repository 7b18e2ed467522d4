#pragma once
// The tutorial's progress, stored as an int in "TutorialSteps".
#include <string_view>

namespace game {

enum class TutorialStep {
  START_GAME = 0,
  LETTERS_IN_ROW = 1,
  HINTS_REMOVE = 2,
  HINTS_REVEAL = 3,
  COMPLETED = 4,
  PRECOMPLETED = 5,
};

inline constexpr const char* TUTORIAL_STEPS_KEY = "TutorialSteps";

std::string_view TutorialStepName(TutorialStep step);

// The stored step; a stored HINTS_REVEAL reads back as PRECOMPLETED.
TutorialStep ReadTutorialStep();
void WriteTutorialStep(TutorialStep step);

}  // namespace game
