#pragma once
// The settings window's logic: sound and music switches, the player's
// name and the rating link.
#include "engine/object.h"
#include "game/core/mono_singleton.h"

namespace engine {
class Text;
}

namespace game {

class SwitcherHelper;

class SettingsManagers : public MonoSingleton<SettingsManagers> {
 public:
  static constexpr const char* SAVE_LOCAL_PLAYER_NAME_KEY = "SaveLocalPlayerName";
  static constexpr const char* STORE_ADDRESS_PREFIX = "market://details?id=";

  engine::Handle<SwitcherHelper> Sound;
  engine::Handle<SwitcherHelper> Music;
  engine::Handle<engine::Text> NameText;

  void Start() override;
  void SetPlayerName();
  void SetSoundOption();
  void SetMelodyOption();
  void OnRateClick();

 private:
  void ShowPlayerName();
};

}  // namespace game
