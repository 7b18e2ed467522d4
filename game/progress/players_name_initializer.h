#pragma once
// The player's display name: stored on the device, a default one invented
// the first time it is needed, marked for upload on every change, and the
// name dialog where the player picks a new one.
#include <string>

#include "engine/object.h"
#include "game/core/mono_singleton.h"

namespace engine {
class GameObject;
class InputField;
}  // namespace engine

namespace game {

class PlayersNameInitializer : public MonoSingleton<PlayersNameInitializer> {
 public:
  static constexpr const char* SAVE_LOCAL_PLAYER_NAME_KEY = "SaveLocalPlayerName";

  engine::Handle<engine::GameObject> EnterNameScreen;
  engine::Handle<engine::InputField> NameText;

  // The stored name; a default one ("PLAYER" and six digits) is stored
  // first when there is none.
  static std::string GetPlayerName();
  static void SaveLocalPlayerName(const std::string& name);
  static std::string DefaultName(int number);
  // Whether the name has the form of an invented one.
  static bool IsDefaultName(const std::string& name);
  // The placeholder of the dialog's input when the name is the player's own.
  static constexpr const char* NAME_HINT_KEY = "name_hint";

  void ShowNameDialog();
  void OnOKClicked();
};

}  // namespace game
