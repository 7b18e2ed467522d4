#pragma once
// Changes the letters for the two hints and saves them: remove letters
// takes every decoy out of the pool and every wrong letter out of the
// slots; reveal letter puts one correct letter, green and fixed, into a
// random slot.
#include <string>

#include "engine/game_object.h"
#include "game/core/mono_singleton.h"

namespace game {

class GamePlayManager;

class HintManager : public MonoSingleton<HintManager> {
 public:
  engine::Handle<engine::GameObject> AnswerGroup;
  engine::Handle<engine::GameObject> GuessLettersGroup;
  engine::Handle<GamePlayManager> GameManager;
  std::string Answer;

  void RemoveLetters();
  void RevealLetter();

 private:
  void SaveGuessLetters();
};

}  // namespace game
