/*
 * Keeps the player's name in the preferences and runs the dialog that edits it. GetPlayerName
 * invents and stores a name when none exists, so later calls return the same one. Names saved
 * through SaveLocalPlayerName raise the changed flag, which GlobalDataSender uses to upload them.
 * The dialog relies on IsDefaultName to tell an invented name from a chosen one.
 */
#include "game/progress/players_name_initializer.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "engine/ui/input_field.h"
#include "game/core/seams.h"
#include "game/core/settings_managers.h"
#include "game/core/text_util.h"
#include "game/core/transition_panels_manager.h"
#include "game/gameplay/game_random.h"
#include "game/localization/localization_manager.h"
#include "game/localization/text_localization.h"
#include "game/progress/progress_manager.h"
#include "platform/preferences.h"

namespace game {

using platform::PlayerPrefs;

namespace {
// The constant exists so that its initialiser sets the link during static initialisation, without
// a call from elsewhere.
const bool kLinksInstalled = [] {
  seams::GetPlayerName = [] { return PlayersNameInitializer::GetPlayerName(); };
  return true;
}();

std::string TrimmedWhiteSpace(const std::string& text) {
  const char* space = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(space);
  // Text of blanks alone ends here, since substr would throw on npos. For "  Ann " first is 2, the
  // last letter is at 4, and 3 characters are kept.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}
}  // namespace

std::string PlayersNameInitializer::DefaultName(int number) {
  // 42 gives "PLAYER000042", 12 characters and the terminator. A number above 999999 widens the
  // name, and IsDefaultName no longer matches it.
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

// The form alone decides: "PLAYER000042" matches even if the player typed it, "PLAYER42" does not.
bool PlayersNameInitializer::IsDefaultName(const std::string& name) {
  constexpr std::string_view prefix = "PLAYER";
  return name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
         std::all_of(name.begin() + prefix.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void PlayersNameInitializer::ShowNameDialog() {
  if (auto* panels = TransitionPanelsManager::Instance(); panels && EnterNameScreen)
    panels->ShowWindow(EnterNameScreen.get());
  if (!NameText) return;
  // An invented name is only offered (as the placeholder), so the first
  // letter typed starts the player's own name; a chosen name is edited.
  const std::string name = GetPlayerName();
  const bool invented = IsDefaultName(name);
  NameText->SetText(invented ? std::string() : name);
  if (auto* placeholder = NameText->placeholder.get()) {
    // The hint's own localization stands aside while it shows the name.
    if (auto* localization = placeholder->gameObject()->GetComponent<TextLocalization>())
      localization->SetEnabled(!invented);
    placeholder->text = invented ? name : LocalizationManager::GetTextByKey(NAME_HINT_KEY);
  }
}

void PlayersNameInitializer::OnOKClicked() {
  const std::string typed = NameText ? NameText->text() : std::string();
  const std::string trimmed = TrimmedWhiteSpace(typed);
  // Blank input keeps the current name, so pressing OK on an offered name accepts it. An unchanged
  // name causes no new upload.
  if (!trimmed.empty() && trimmed != GetPlayerName()) {
    SaveLocalPlayerName(typed);
    if (auto* settings = SettingsManagers::Existing()) settings->SetPlayerName();
  }
  if (auto* panels = TransitionPanelsManager::Instance(); panels && EnterNameScreen)
    panels->HideWindow(EnterNameScreen.get());
}

}  // namespace game
