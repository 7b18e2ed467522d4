#pragma once
// Reading and writing the tutorial's progress ("TutorialSteps").
#include <string_view>

#include "game/core/tutorial_step.h"

namespace game {

inline constexpr const char* TUTORIAL_STEPS_KEY = "TutorialSteps";

// The stored step; a stored HINTS_REVEAL reads back as PRECOMPLETED.
TutorialStep ReadTutorialStep();
void WriteTutorialStep(TutorialStep step);

}  // namespace game
