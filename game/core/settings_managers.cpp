/*
 * Connects the settings window's controls to the stored player settings and the audio. On start
 * the saved sound and music flags set the two switchers, and the name label is filled at once or
 * after a wait. Later the option methods read the sliders, where the value 1 means on, and store
 * the choice. A missing manager, switcher or label makes the step that needs it do nothing.
 */
#include "game/core/settings_managers.h"

#include "engine/debug.h"
#include "engine/routine.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/core/audio_manager.h"
#include "game/core/net_manager.h"
#include "game/core/players_manager.h"
#include "game/core/seams.h"
#include "game/core/switcher_helper.h"
#include "game/core/transition_panels_manager.h"
#include "platform/device.h"
#include "platform/preferences.h"

namespace game {

void SettingsManagers::Start() {
  auto* players = PlayersManager::Instance();
  if (players && Sound) Sound->SetState(players->GetSoundIsOn());
  if (players && Music) Music->SetState(players->GetMusicIsOn());
  SetPlayerName();
}

void SettingsManagers::ShowPlayerName() {
  // The name subsystem supplies the text; until it exists the label keeps
  // what the scene put there.
  if (NameText && seams::progress.GetPlayerName) NameText->text = seams::progress.GetPlayerName();
}

// A locally saved name is shown at once. Without one, an online start waits for the progress sync,
// which may bring the name, and an offline start waits a single frame.
void SettingsManagers::SetPlayerName() {
  if (platform::PlayerPrefs::HasKey(SAVE_LOCAL_PLAYER_NAME_KEY)) {
    ShowPlayerName();
    return;
  }
  // The object is passed as a parameter because the coroutine keeps its parameters; a capture
  // would go with the temporary lambda at the first suspension.
  StartCoroutine([](SettingsManagers* self) -> engine::Routine {
    if (NetManager::IsConnectionOK())
      co_await engine::WaitUntil([] { return seams::Ask(seams::progress.ProgressSynchronized, false); });
    else
      co_await engine::NextFrame();
    self->ShowPlayerName();
  }(this));
}

void SettingsManagers::SetSoundOption() {
  auto* players = PlayersManager::Instance();
  auto* slider = Sound ? Sound->_slider.get() : nullptr;
  if (!players || !slider) return;
  const bool on = slider->value() == 1;
  players->SaveSoundIsOn(on);
  // The click is played on switching on, so switching off stays silent.
  if (on)
    if (auto* audio = AudioManager::Instance()) audio->PlayUIClickSound();
}

void SettingsManagers::SetMelodyOption() {
  auto* players = PlayersManager::Instance();
  auto* slider = Music ? Music->_slider.get() : nullptr;
  if (!players || !slider) return;
  auto* audio = AudioManager::Instance();
  if (slider->value() != 1) {
    if (audio) audio->PauseMelody();
    players->SaveMusicIsOn(false);
  } else {
    players->SaveMusicIsOn(true);
    if (audio) audio->PlayMelody();
  }
}

void SettingsManagers::OnRateClick() {
  // Offline, the alert replaces the store link and the game is not marked as rated.
  if (!NetManager::IsConnectionOK()) {
    if (auto* panels = TransitionPanelsManager::Instance()) panels->ShowAlertDialog();
    return;
  }
  if (auto* players = PlayersManager::Instance()) players->SaveUserRatedGame(true);
  std::string error;
  const std::string url = STORE_ADDRESS_PREFIX + platform::Device::PackageIdentifier();
  if (!platform::Device::OpenUrl(url, &error)) engine::Debug::LogWarning("OnRateClick: " + error);
}

}  // namespace game
