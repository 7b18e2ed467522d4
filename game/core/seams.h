#pragma once
// Links from the application core to subsystems that plug in later (sign-in,
// progress sync, reward variant, analytics, achievements, sessions, daily
// quest, level session, tutorial, download flow,
// language picker, reminder, player name).
//
// Each link is empty until the subsystem that answers it installs it (from
// its manager's translation unit or the program's set-up). An empty link
// means "that subsystem is not there": queries answer with the state of a
// game that has none of it (not signed in, not synchronised, no variant
// stored, nothing locked) and commands do nothing. Links are wiring, not
// state: the engine's Reset leaves them alone.
#include <functional>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/render/texture.h"

namespace engine {
class GameObject;
}

namespace game::seams {

// Start-up waits.
inline std::function<bool()> IdentityChecked;          // AuthManager: IdentityPrepared || IdentityPreparedError
inline std::function<bool()> ProgressSynchronized;     // ProgressManager::IsSynchronized
inline std::function<void()> StartRewardVariantFetch;  // RemoteConfigFetcher::StartFetch
inline std::function<bool()> RewardVariantDefined;     // RemoteConfigFetcher::ConfigDefined
inline std::function<bool()> IsDefaultRewardConfig;    // RemoteConfigFetcher::IsDefaultConfig (empty: base variant)
inline std::function<void()> InitSecondAnalytics;      // second analytics service

// Player state.
inline std::function<void(int id, int value)> SetAchivementValue;     // AchievementObserver
inline std::function<void(int id, int delta)> ChangeAchivementValue;  // AchievementObserver
inline std::function<void()> ResetAllAchievements;                    // AchievementObserver
// AchievementObserver: journals, once, what the cumulative counters gained
// before the first synchronisation (then kept from the backend).
inline std::function<void()> JournalGainsBeforeSync;
inline std::function<int(int id)> AchievementValue;     // AchievementObserver: a counter's value (days in a row: 3)
inline std::function<void(int coins)> SessionSetCoins;  // SessionManager, then save
inline std::function<void(int removeHints, int revealHints)> SessionSetFreeHints;  // SessionManager, then save
inline std::function<void(int level)> SessionAddCompletedLevel;  // SessionManager: a regular level solved
inline std::function<void(int level)> SessionAddRevealHint;      // SessionManager: reveal-letter hint used
inline std::function<void(int level)> SessionAddRemoveHint;      // SessionManager: remove-letters hint used
inline std::function<std::string()> DailyAnswer;                 // DailyQuestManager::Answer
inline std::function<bool(const std::string& openQuestTime)> DailyCheckIfNewDay;               // DailyQuestManager
inline std::function<int()> DailyCurrentDayNumber;                                             // DailyQuestManager
inline std::function<void(const std::string& openQuestTime)> DailySaveTimeLastQuestCompleted;  // DailyQuestManager
inline std::function<void()> DailyOnDailyEventCompleted;                                       // DailyQuestManager
// DailyQuestManager::OnDailyDataChange: a quest time was stored.
inline engine::Event<> OnDailyDataChange;

// Screens and windows.
// UpdatesManager::CheckIfImagesDataExistsOnEnterLevelAndShowDownloadNeed
// (empty: the level's photos count as present).
inline std::function<bool()> CheckImagesAndShowDownloadNeed;
inline std::function<bool()> CheckImagesOnEnterLevel;  // UpdatesManager::CheckIfImagesDataExistsOnEnterLevel
inline std::function<void(bool isDaylyQuest)> SetCurrentLevelData;  // GamePlayManager
inline std::function<bool()> AnimateChangingLevel;                  // GamePlayManager
inline std::function<bool()> IsDaylyQuest;                          // GamePlayManager
inline std::function<bool()> IsBackLocked;                          // TutorialManager
inline std::function<void(bool open)> EnableDropDown;               // DropDownHelper
// A change of language: the open session ends (SessionManager::EndSession)
// and one in the new language starts (StartSession).
inline std::function<void()> SessionEnd;
inline std::function<void()> SessionStart;
// TutorialManager: after a change of word in the remove-letters lesson's
// last steps, the lesson is repeated on the new word.
inline std::function<void()> RepeatRemoveLettersLesson;
// Raised by the reminder subsystem when the app was opened through it.
inline engine::Event<> AppLaunchedFromNotification;

// Settings.
inline std::function<std::string()> GetPlayerName;  // PlayersNameInitializer

// Built subsystems above the core, installed from their own translation
// units when the program starts.
inline std::function<std::string(int level)> LevelAnswer;  // WordsDataManager::AllWords (empty: no word)
inline std::function<std::u32string(const std::string& answer, bool isDaily)>
    LettersForLevel;                                    // LettersProvider::GetLettersForLevel
inline std::function<int()> NextRepeatLevel;            // RepeatLevelProvider::GetNextRepeatLevel
inline std::function<std::string()> InterfaceLanguage;  // LocalizationManager::Localization
// TextLocalization::Initialize on the object's localized label, when it has
// one (and, with `onlyStarted`, only once that label has started).
inline std::function<void(engine::GameObject* object, bool onlyStarted)> LocalizeLabelAgain;
// Raised by LocalizationManager after every switch of interface language.
inline engine::Event<> InterfaceLanguageChanged;
// TextLocalization::SetKey on the object's localized label: the text of
// another key, localized now and again on every change of language.
inline std::function<void(engine::GameObject* object, const std::string& key)> SetLabelKey;
// The level session's event, raised at the end of every regular level's
// set-up (GamePlayManager::RegularLevelStarted); null without the play.
inline engine::Event<>* RegularLevelStarted = nullptr;
// GamePlayManager::IsRateUsDueOnLevel: the rate dialog is due when the level
// starts (empty: never).
inline std::function<bool(int level)> IsRateUsDueOnLevel;
// GamePlayManager::SetDailyImages: photo i goes on tile i of the daily level.
inline std::function<void(const std::vector<engine::TexturePtr>& textures)> SetDailyImages;

// Helpers: the query's answer, or the fallback when the link is empty.
inline bool Ask(const std::function<bool()>& link, bool fallback) { return link ? link() : fallback; }

}  // namespace game::seams
