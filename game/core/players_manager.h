#pragma once
// The single owner of the player's local state. Every value lives in the
// preference store under a fixed key and is read from there on every call;
// nothing is cached.
#include <string>

#include "engine/event.h"
#include "game/core/benefit_type.h"
#include "game/core/language.h"
#include "game/core/mono_singleton.h"

namespace game {

class PlayersManager : public MonoSingleton<PlayersManager> {
 public:
  // Preference keys.
  static constexpr const char* CURRENT_LEVEL_KEY = "current_level";
  static constexpr const char* REPEATING_CURRENT_LEVEL_KEY = "RepeatingCurrentLevel";
  static constexpr const char* CURRENT_LEVEL_DURATION_KEY = "current_level_duration";
  static constexpr const char* CURRENT_GUESS_LETTERS_KEY = "current_guess_letters";
  static constexpr const char* CURRENT_ANSWER_LETTERS_KEY = "current_answer_letters";
  static constexpr const char* REMOVE_HINT_USED_KEY = "current_level_remove_hint_is_used";
  static constexpr const char* REVEAL_HINT_KEY = "RevealHint";
  static constexpr const char* RATE_DIALOG_SHOWN_KEY = "RateDialogOnCurrentLevelShown";
  static constexpr const char* DAYLY_GUESS_LETTERS_KEY = "DaylyGuessLetters";
  static constexpr const char* DAYLY_ANSWER_LETTERS_KEY = "DaylyAnswerLetters";
  static constexpr const char* DAYLY_REMOVE_HINT_USED_KEY = "DaylyRemoveHintUsed";
  static constexpr const char* CURRENT_ANSWER_KEY = "CurrentAnswer";  // + "True" / "False"
  static constexpr const char* COINS_KEY = "current_coins_amount";
  static constexpr const char* FIRST_ENTER_TIME_KEY = "FirstGameEnterDeviceTime";
  static constexpr const char* CURRENT_LANGUAGE_KEY = "current_language";
  static constexpr const char* SOUND_KEY = "sound_is_on";
  static constexpr const char* MUSIC_KEY = "music_is_on";
  static constexpr const char* USER_RATED_KEY = "UserRatedGame";

  // Achievement ids moved by coin changes.
  static constexpr int ACHIEVEMENT_COINS_BALANCE = 11;
  static constexpr int ACHIEVEMENT_COINS_EARNED = 10;

  // Raised (through SafeInvoke) after the store was written.
  static inline engine::Event<> OnDataChange;
  static inline engine::Event<> OnFreeHintCountChange;

  // Coins, free hints, the level and the language need no instance: they
  // live in the store, and the progress sync and the play sessions of the
  // splash scene move them before the main scene's manager exists.

  // Coins and free hints.
  static int GetCoinsAmount();
  static void ChangeCoinsAmount(int delta);
  static int GetFreeHintsCount(BenefitType kind);
  static void ChangeFreeHintsCount(BenefitType kind, int delta);

  // Levels.
  static int GetSavedRealCurrentLevel();
  int GetCurrentLevel();
  static void UpdateCurrentLevel(int level);
  void UpdateCurrentRepeatingLevel();
  int GetRepeatingCurrentLevel();
  void SaveRateDialogOnCurrentLevelShown(bool shown);
  bool GetRateDialogOnCurrentLevelShown() const;
  void SaveCurrentLevelDuration(float seconds);
  float GetCurrentLevelDuration() const;

  // Saved letters (one character per position, UTF-32).
  std::u32string GetCurrentGuessLetters(int level);
  std::u32string GetDaylyGuessLetters(const std::string& OpenQuestTimeResponce);
  std::u32string GetCurrentAnswerLetters() const;
  std::u32string GetDaylyAnswerLetters(const std::string& OpenQuestTimeResponce);
  void SaveCurrentGuessLetters(const std::string& letters);
  void SaveCurrentAnswerLetters(const std::string& letters);
  void SaveDailyGuessLetters(const std::string& letters);
  void SaveDaylyAnswerLetters(const std::string& letters);
  void SaveCurrentAnswer(const std::string& answer, bool isDailyQuest);
  std::string GetSavedAnswer(bool isDailyQuest) const;
  void ClearAllSavedLetters();

  // Hint flags.
  void SaveRemoveHintIsUsed(bool used);
  bool IsRemoveHintUsed() const;
  void SaveRevealHintIsUsed(bool used);
  bool IsRevealHintUsed() const;
  void SaveDailyRemoveHintIsUsed(bool used);
  bool IsDailyRemoveHintUsed() const;

  // First start.
  double GetFirstGameEnterDeviceTime();
  int DaysSinceFirstEnter();

  // Settings.
  static Language GetCurrentLanguage();
  void SaveCurrentLanguage(Language language);
  void SaveSoundIsOn(bool on);
  bool GetSoundIsOn() const;
  void SaveMusicIsOn(bool on);
  bool GetMusicIsOn() const;
  void SaveUserRatedGame(bool rated);
  bool GetUserRatedGame() const;

 private:
  static void ResetLevelState();
  void ClearRegularSavedLetters();
  void ClearDailySavedLetters();
};

}  // namespace game
