/*
 * Stores the tutorial step as its integer value, so renumbering TutorialStep would change the
 * meaning of progress already saved.
 */
#include "game/gameplay/tutorial_progress.h"

#include "platform/preferences.h"

namespace game {

TutorialStep ReadTutorialStep() {
  // With nothing stored yet, the step is the one numbered 0.
  int value = platform::PlayerPrefs::GetInt(TUTORIAL_STEPS_KEY, 0);
  if (value == static_cast<int>(TutorialStep::HINTS_REVEAL)) return TutorialStep::PRECOMPLETED;
  return static_cast<TutorialStep>(value);
}

void WriteTutorialStep(TutorialStep step) { platform::PlayerPrefs::SetInt(TUTORIAL_STEPS_KEY, static_cast<int>(step)); }

}  // namespace game
