/*
 * Keeps the player's name in the preferences and runs the dialog that changes it. Reading the name
 * can also write it: GetPlayerName stores a random default when there is none, and
 * SaveLocalPlayerName marks the name for upload through GlobalDataSender.
 */
#include "game/progress/players_name_initializer.h"

#include <cstdio>

#include "engine/ui/input_field.h"
#include "game/core/seams.h"
#include "game/core/settings_managers.h"
#include "game/core/text_util.h"
#include "game/core/transition_panels_manager.h"
#include "game/gameplay/game_random.h"
#include "game/progress/progress_manager.h"
#include "platform/preferences.h"

namespace game {

using platform::PlayerPrefs;

namespace {
// Runs during static initialisation and fills the seam, so other code can read the name without
// depending on this class.
const bool kLinksInstalled = [] {
  seams::GetPlayerName = [] { return PlayersNameInitializer::GetPlayerName(); };
  return true;
}();

std::string TrimmedWhiteSpace(const std::string& text) {
  const char* space = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(space);
  // Text of white space alone ends here, since substr would throw for a start of npos. For "  Ann
  // " the first index is 2 and the last is 4, giving "Ann".
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}
}  // namespace

std::string PlayersNameInitializer::DefaultName(int number) {
  // Room for "PLAYER", six padded digits and the terminator, 13 bytes in all: 42 gives
  // PLAYER000042.
  char name[16];
  std::snprintf(name, sizeof name, "PLAYER%06d", number);
  return name;
}

std::string PlayersNameInitializer::GetPlayerName() {
  if (!PlayerPrefs::HasKey(SAVE_LOCAL_PLAYER_NAME_KEY)) SaveLocalPlayerName(DefaultName(GameRandom::Range(1, 1000000)));
  return PlayerPrefs::GetString(SAVE_LOCAL_PLAYER_NAME_KEY);
}

void PlayersNameInitializer::SaveLocalPlayerName(const std::string& name) {
  PlayerPrefs::SetString(SAVE_LOCAL_PLAYER_NAME_KEY, name);
  GlobalDataSender::SetDataIsChanged(true);
}

void PlayersNameInitializer::ShowNameDialog() {
  if (auto* panels = TransitionPanelsManager::Instance(); panels && EnterNameScreen)
    panels->ShowWindow(EnterNameScreen.get());
  if (NameText) NameText->SetText(GetPlayerName());
}

void PlayersNameInitializer::OnOKClicked() {
  const std::string typed = NameText ? NameText->text() : std::string();
  const std::string trimmed = TrimmedWhiteSpace(typed);
  // An empty or unchanged name is not stored and so causes no upload; the dialog closes either
  // way.
  if (!trimmed.empty() && trimmed != GetPlayerName()) {
    SaveLocalPlayerName(typed);
    if (auto* settings = SettingsManagers::Existing()) settings->SetPlayerName();
  }
  if (auto* panels = TransitionPanelsManager::Instance(); panels && EnterNameScreen)
    panels->HideWindow(EnterNameScreen.get());
}

}  // namespace game
