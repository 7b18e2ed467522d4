#pragma once
// Desktop typing on the game panel: a typed letter taps the first pool
// button that shows it, Backspace takes back the last letter the player
// placed, Ctrl+H taps the hints button. Each key press acts exactly as the
// matching tap would, so the tutorial's rules and the open windows keep the
// same say over it.
#include <string>

#include "engine/component.h"

namespace engine {
class Button;
}

namespace game {

class KeyboardPlay : public engine::Behaviour {
 public:
  void Update() override;

  // One typed letter: true when a pool button took it.
  bool TypeLetter(char32_t letter);
  // Empties the last filled slot that a hint did not reveal: true when one was.
  bool TakeBackLastLetter();

 private:
  // Typing reaches the level only while nothing covers it: no window, no
  // text field holding the keyboard.
  static bool GameHasKeyboard();
};

}  // namespace game
