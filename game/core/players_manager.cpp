/*
 * Keeps the player's coins, hints, levels, letters and settings in PlayerPrefs. Changes to coins,
 * free hints and the level write the store first and raise their event afterwards, inside one
 * batch, so a listener that reads back sees the new value. The guess-letter getters also bring the
 * state up to date: they compare the saved answer with the present one, drop letters that belong
 * to another word and draw a new pool where none is stored. Answers, letter pools, achievements
 * and sessions are reached through seams, each tested before its call, so an unset one is skipped
 * or replaced by a default.
 */
#include "game/core/players_manager.h"

#include <cmath>

#include "engine/application.h"

#include "game/core/date_time.h"
#include "game/core/game_constants.h"
#include "game/core/level_count.h"
#include "game/core/safety_action.h"
#include "game/core/seams.h"
#include "game/core/text_util.h"
#include "platform/preferences.h"

namespace game {

using platform::PlayerPrefs;

namespace {
// A fresh run (the engine's Reset between tests) starts without listeners.
const bool kResetHook = [] {
  // Subscribed while this constant is initialised, so it needs no manager object. The events are
  // static and would otherwise carry their listeners into the next run.
  engine::Application::Get().onReset.Subscribe([] {
    PlayersManager::OnDataChange.Clear();
    PlayersManager::OnFreeHintCountChange.Clear();
  });
  return true;
}();

// A missing key reads as false, and so does any stored number other than 1.
bool GetFlag(const char* key) { return PlayerPrefs::HasKey(key) && PlayerPrefs::GetInt(key) == 1; }
// Differs from GetFlag only for a missing key, which counts as on: sound and music play until the
// player turns them off.
bool GetFlagDefaultOn(const char* key) { return !PlayerPrefs::HasKey(key) || PlayerPrefs::GetInt(key) == 1; }
void SaveFlag(const char* key, bool value) { PlayerPrefs::SetInt(key, value ? 1 : 0); }
std::u32string LettersForLevel(const std::string& answer, bool isDaily) {
  return seams::LettersForLevel ? seams::LettersForLevel(answer, isDaily) : std::u32string();
}
// Gives "CurrentAnswerTrue" for the daily quest and "CurrentAnswerFalse" for regular levels. With
// another suffix, answers already stored would no longer be found, and the letters saved with them
// would be dropped as belonging to another word.
std::string AnswerKey(bool isDailyQuest) {
  return std::string(PlayersManager::CURRENT_ANSWER_KEY) + (isDailyQuest ? "True" : "False");
}
}  // namespace

// Coins and free hints.

int PlayersManager::GetCoinsAmount() { return PlayerPrefs::GetInt(COINS_KEY, GameConstants::COINS_AT_START()); }

// With a balance of 50, a delta of -20 stores 30 and reports 30 as the balance achievement, but
// leaves the earned one alone; a delta of 20 stores 70 and also adds 20 to the earned one.
void PlayersManager::ChangeCoinsAmount(int delta) {
  PlayerPrefs::Batch withListeners;  // the balance and what listeners store of it (the upload flag) together
  const int balance = delta + GetCoinsAmount();
  PlayerPrefs::SetInt(COINS_KEY, balance);
  if (seams::SetAchivementValue) seams::SetAchivementValue(ACHIEVEMENT_COINS_BALANCE, balance);
  if (seams::SessionSetCoins) seams::SessionSetCoins(balance);
  if (delta > 0 && seams::ChangeAchivementValue) seams::ChangeAchivementValue(ACHIEVEMENT_COINS_EARNED, delta);
  SafetyAction::SafeInvoke(OnDataChange);
}

// The enumerator's name is the preference key, so renaming a BenefitType value loses the counts
// stored under it.
int PlayersManager::GetFreeHintsCount(BenefitType kind) {
  return PlayerPrefs::GetInt(std::string(EnumUtil::ToString(kind)), 0);
}

void PlayersManager::ChangeFreeHintsCount(BenefitType kind, int delta) {
  PlayerPrefs::Batch withListeners;
  PlayerPrefs::SetInt(std::string(EnumUtil::ToString(kind)), GetFreeHintsCount(kind) + delta);
  SafetyAction::SafeInvoke(OnFreeHintCountChange);
  // Both counts are read again from the store, so the session gets this change and whatever a
  // listener changed during the event.
  if (seams::SessionSetFreeHints)
    seams::SessionSetFreeHints(GetFreeHintsCount(BenefitType::FREE_HINT_REMOVE),
                               GetFreeHintsCount(BenefitType::FREE_HINT_REVEAL));
}

// Levels.

int PlayersManager::GetSavedRealCurrentLevel() { return PlayerPrefs::GetInt(CURRENT_LEVEL_KEY, -1); }

// With 608 levels, a saved 608 is returned as it is and 609 leads to the repeating level. With
// nothing saved the result is -1.
int PlayersManager::GetCurrentLevel() {
  const int real = GetSavedRealCurrentLevel();
  return real <= LevelCount::TotalLevels ? real : GetRepeatingCurrentLevel();
}

void PlayersManager::UpdateCurrentLevel(int level) {
  PlayerPrefs::Batch withListeners;
  PlayerPrefs::SetInt(CURRENT_LEVEL_KEY, level);
  // Must come before the event, or listeners would still read the letters and hint flags of the
  // level just left.
  ResetLevelState();
  SafetyAction::SafeInvoke(OnDataChange);
}

void PlayersManager::UpdateCurrentRepeatingLevel() {
  PlayerPrefs::Batch withListeners;
  PlayerPrefs::SetInt(REPEATING_CURRENT_LEVEL_KEY, seams::NextRepeatLevel ? seams::NextRepeatLevel() : 1);
  ResetLevelState();
  SafetyAction::SafeInvoke(OnDataChange);
}

int PlayersManager::GetRepeatingCurrentLevel() {
  // The first call picks and stores a level, so this getter can also reset the level state and
  // raise OnDataChange. The key is written before the event, so a listener that asks again doesn't
  // start a second pick.
  if (!PlayerPrefs::HasKey(REPEATING_CURRENT_LEVEL_KEY)) UpdateCurrentRepeatingLevel();
  return PlayerPrefs::GetInt(REPEATING_CURRENT_LEVEL_KEY, 1);
}

// Leaves the saved answer in place. If the next level has the same word, the missing guess-letters
// key still makes GetCurrentGuessLetters draw a new pool.
void PlayersManager::ResetLevelState() {
  PlayerPrefs::DeleteKey(CURRENT_GUESS_LETTERS_KEY);
  PlayerPrefs::DeleteKey(CURRENT_ANSWER_LETTERS_KEY);
  PlayerPrefs::SetInt(REMOVE_HINT_USED_KEY, 0);
  PlayerPrefs::SetInt(REVEAL_HINT_KEY, 0);
  PlayerPrefs::SetFloat(CURRENT_LEVEL_DURATION_KEY, 0);
  PlayerPrefs::SetInt(RATE_DIALOG_SHOWN_KEY, 0);
}

void PlayersManager::SaveRateDialogOnCurrentLevelShown(bool shown) { SaveFlag(RATE_DIALOG_SHOWN_KEY, shown); }
bool PlayersManager::GetRateDialogOnCurrentLevelShown() const { return GetFlag(RATE_DIALOG_SHOWN_KEY); }
void PlayersManager::SaveCurrentLevelDuration(float seconds) {
  PlayerPrefs::SetFloat(CURRENT_LEVEL_DURATION_KEY, seconds);
}
float PlayersManager::GetCurrentLevelDuration() const { return PlayerPrefs::GetFloat(CURRENT_LEVEL_DURATION_KEY, 0); }

// Saved letters.

void PlayersManager::ClearRegularSavedLetters() {
  // The reveal flag and the level's duration stay, unlike in ResetLevelState: only what depends on
  // the drawn letters goes.
  PlayerPrefs::DeleteKey(CURRENT_GUESS_LETTERS_KEY);
  PlayerPrefs::DeleteKey(CURRENT_ANSWER_LETTERS_KEY);
  PlayerPrefs::SetInt(REMOVE_HINT_USED_KEY, 0);
}

void PlayersManager::ClearDailySavedLetters() {
  PlayerPrefs::DeleteKey(DAYLY_GUESS_LETTERS_KEY);
  PlayerPrefs::DeleteKey(DAYLY_ANSWER_LETTERS_KEY);
  PlayerPrefs::SetInt(DAYLY_REMOVE_HINT_USED_KEY, 0);
}

std::u32string PlayersManager::GetCurrentGuessLetters(int level) {
  const std::string answer = seams::LevelAnswer ? seams::LevelAnswer(level) : std::string();
  // Compared without regard to case. A difference means the letters were saved for another word,
  // so they must go before the key is tested below, or the old pool would be returned.
  if (text::ToLower(answer) != text::ToLower(GetSavedAnswer(false))) ClearRegularSavedLetters();
  if (PlayerPrefs::HasKey(CURRENT_GUESS_LETTERS_KEY))
    return text::ToUtf32(PlayerPrefs::GetString(CURRENT_GUESS_LETTERS_KEY));
  std::u32string pool = LettersForLevel(answer, false);
  PlayerPrefs::SetString(CURRENT_GUESS_LETTERS_KEY, text::ToUtf8(pool));
  // Stored with the pool, so that the next call recognises the letters as this word's and keeps
  // them.
  SaveCurrentAnswer(answer, false);
  return pool;
}

std::u32string PlayersManager::GetDaylyGuessLetters(const std::string& OpenQuestTimeResponce) {
  const std::string answer = seams::DailyAnswer ? seams::DailyAnswer() : std::string();
  if (text::ToLower(answer) != text::ToLower(GetSavedAnswer(true))) ClearDailySavedLetters();
  const bool newDay = seams::DailyCheckIfNewDay && seams::DailyCheckIfNewDay(OpenQuestTimeResponce);
  // A new day draws a new pool even if the answer is the same. The placed letters are emptied
  // separately, by GetDaylyAnswerLetters.
  if (!PlayerPrefs::HasKey(DAYLY_GUESS_LETTERS_KEY) || newDay) {
    PlayerPrefs::SetString(DAYLY_GUESS_LETTERS_KEY, text::ToUtf8(LettersForLevel(answer, true)));
    PlayerPrefs::SetInt(DAYLY_REMOVE_HINT_USED_KEY, 0);
    SaveCurrentAnswer(answer, true);
  }
  return text::ToUtf32(PlayerPrefs::GetString(DAYLY_GUESS_LETTERS_KEY));
}

// Doesn't check which word the letters belong to; GetCurrentGuessLetters does that and has to run
// first after a change of level or word.
std::u32string PlayersManager::GetCurrentAnswerLetters() const {
  return text::ToUtf32(PlayerPrefs::GetString(CURRENT_ANSWER_LETTERS_KEY));
}

std::u32string PlayersManager::GetDaylyAnswerLetters(const std::string& OpenQuestTimeResponce) {
  if (seams::DailyCheckIfNewDay && seams::DailyCheckIfNewDay(OpenQuestTimeResponce))
    PlayerPrefs::SetString(DAYLY_ANSWER_LETTERS_KEY, "");
  return text::ToUtf32(PlayerPrefs::GetString(DAYLY_ANSWER_LETTERS_KEY));
}

// Takes UTF-8, which the getters turn into UTF-32. The saved answer isn't touched, so letters
// saved while it names another word are dropped by the next GetCurrentGuessLetters.
void PlayersManager::SaveCurrentGuessLetters(const std::string& letters) {
  PlayerPrefs::SetString(CURRENT_GUESS_LETTERS_KEY, letters);
}
void PlayersManager::SaveCurrentAnswerLetters(const std::string& letters) {
  PlayerPrefs::SetString(CURRENT_ANSWER_LETTERS_KEY, letters);
}
void PlayersManager::SaveDailyGuessLetters(const std::string& letters) {
  PlayerPrefs::SetString(DAYLY_GUESS_LETTERS_KEY, letters);
}
void PlayersManager::SaveDaylyAnswerLetters(const std::string& letters) {
  PlayerPrefs::SetString(DAYLY_ANSWER_LETTERS_KEY, letters);
}
void PlayersManager::SaveCurrentAnswer(const std::string& answer, bool isDailyQuest) {
  PlayerPrefs::SetString(AnswerKey(isDailyQuest), answer);
}
std::string PlayersManager::GetSavedAnswer(bool isDailyQuest) const {
  return PlayerPrefs::GetString(AnswerKey(isDailyQuest));
}

void PlayersManager::ClearAllSavedLetters() {
  ClearRegularSavedLetters();
  ClearDailySavedLetters();
}

// Hint flags.

void PlayersManager::SaveRemoveHintIsUsed(bool used) { SaveFlag(REMOVE_HINT_USED_KEY, used); }
bool PlayersManager::IsRemoveHintUsed() const { return GetFlag(REMOVE_HINT_USED_KEY); }
void PlayersManager::SaveRevealHintIsUsed(bool used) { SaveFlag(REVEAL_HINT_KEY, used); }
bool PlayersManager::IsRevealHintUsed() const { return GetFlag(REVEAL_HINT_KEY); }
void PlayersManager::SaveDailyRemoveHintIsUsed(bool used) { SaveFlag(DAYLY_REMOVE_HINT_USED_KEY, used); }
bool PlayersManager::IsDailyRemoveHintUsed() const { return GetFlag(DAYLY_REMOVE_HINT_USED_KEY); }

// First start.

double PlayersManager::GetFirstGameEnterDeviceTime() {
  // A stored 0 counts as not yet recorded. The time is taken at the first call and kept from then
  // on.
  if (!PlayerPrefs::HasKey(FIRST_ENTER_TIME_KEY) || PlayerPrefs::GetFloat(FIRST_ENTER_TIME_KEY) == 0.0f)
    PlayerPrefs::SetFloat(FIRST_ENTER_TIME_KEY, static_cast<float>(TimeConverter::DateTimeToDouble(DateTime::Now())));
  return PlayerPrefs::GetFloat(FIRST_ENTER_TIME_KEY);
}

int PlayersManager::DaysSinceFirstEnter() {
  const DateTime first = TimeConverter::SecondsToDateTime(GetFirstGameEnterDeviceTime());
  // Truncated to whole days: 1.9 days give 1, and a first call, which records the present moment,
  // gives 0.
  return static_cast<int>(std::trunc(DateTime::Now().DaysSince(first)));
}

// Settings.

Language PlayersManager::GetCurrentLanguage() {
  if (PlayerPrefs::HasKey(CURRENT_LANGUAGE_KEY)) {
    // A stored number outside the thirteen languages is ignored, and the interface language
    // decides instead.
    if (auto stored = Languages::FromNumber(PlayerPrefs::GetInt(CURRENT_LANGUAGE_KEY))) return *stored;
  }
  // The interface language always names a table's language after its
  // fallbacks; one outside the game's thirteen counts as English.
  const auto system =
      EnumUtil::ParseEnum<SystemLanguage>(seams::InterfaceLanguage ? seams::InterfaceLanguage() : std::string());
  // "German" parses to 15, which is DE; "Ukrainian" parses to 38, which no game language has, and
  // ends at EN.
  if (system) {
    if (auto language = Languages::FromNumber(static_cast<int>(*system))) return *language;
  }
  return Language::EN;
}

// Stores the enumerator's number, the form FromNumber reads back, and raises no event.
void PlayersManager::SaveCurrentLanguage(Language language) {
  PlayerPrefs::SetInt(CURRENT_LANGUAGE_KEY, static_cast<int>(language));
}

void PlayersManager::SaveSoundIsOn(bool on) { SaveFlag(SOUND_KEY, on); }
bool PlayersManager::GetSoundIsOn() const { return GetFlagDefaultOn(SOUND_KEY); }
void PlayersManager::SaveMusicIsOn(bool on) { SaveFlag(MUSIC_KEY, on); }
bool PlayersManager::GetMusicIsOn() const { return GetFlagDefaultOn(MUSIC_KEY); }
void PlayersManager::SaveUserRatedGame(bool rated) { SaveFlag(USER_RATED_KEY, rated); }
bool PlayersManager::GetUserRatedGame() const { return GetFlag(USER_RATED_KEY); }

}  // namespace game
