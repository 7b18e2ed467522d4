#include "game/gameplay/tutorial_step.h"

#include "platform/preferences.h"

namespace game {

std::string_view TutorialStepName(TutorialStep step) {
  switch (step) {
    case TutorialStep::START_GAME: return "START_GAME";
    case TutorialStep::LETTERS_IN_ROW: return "LETTERS_IN_ROW";
    case TutorialStep::HINTS_REMOVE: return "HINTS_REMOVE";
    case TutorialStep::HINTS_REVEAL: return "HINTS_REVEAL";
    case TutorialStep::COMPLETED: return "COMPLETED";
    case TutorialStep::PRECOMPLETED: return "PRECOMPLETED";
  }
  return "UNKNOWN";
}

TutorialStep ReadTutorialStep() {
  int value = platform::PlayerPrefs::GetInt(TUTORIAL_STEPS_KEY, 0);
  if (value == static_cast<int>(TutorialStep::HINTS_REVEAL)) return TutorialStep::PRECOMPLETED;
  return static_cast<TutorialStep>(value);
}

void WriteTutorialStep(TutorialStep step) {
  platform::PlayerPrefs::SetInt(TUTORIAL_STEPS_KEY, static_cast<int>(step));
}

}  // namespace game
