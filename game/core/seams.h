#pragma once
// Links from the application core to subsystems declared above it (sign-in,
// progress sync, sessions, reward variant, analytics, achievements, daily
// quest, photo downloads, level session, tutorial, localization, player
// name), grouped by the subsystem that answers them, and the events those
// subsystems raise for the core.
//
// The program's set-up (`InstallLinks`, game/scenes/links.h) fills every
// group through each subsystem's own `Install...Links` and refuses to start
// while a link is still empty, so finding who answers a link is reading
// that function. An installed link that finds its manager gone answers with
// the state of a game without it (not signed in, not synchronised, no
// variant stored, nothing locked) and commands do nothing. An empty link
// (a unit test that installs nothing) is read the same way by its callers.
// Links are wiring, not state: the engine's Reset leaves them alone. Tests
// replace one for a while with `ScopedLink`.
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/event.h"
#include "engine/render/texture.h"

namespace engine {
class GameObject;
}

namespace game::seams {

// game/backend.
struct BackendLinks {
  std::function<bool()> IdentityChecked;  // AuthManager: IdentityPrepared || IdentityPreparedError

  template <class Visit>
  void ForEach(Visit&& visit) {
    visit("IdentityChecked", IdentityChecked);
  }
};

// game/content.
struct ContentLinks {
  // UpdatesManager::CheckIfImagesDataExistsOnEnterLevelAndShowDownloadNeed
  // (no manager: the level's photos count as present).
  std::function<bool()> CheckImagesAndShowDownloadNeed;
  std::function<bool()> CheckImagesOnEnterLevel;      // UpdatesManager::CheckIfImagesDataExistsOnEnterLevel
  std::function<std::string(int level)> LevelAnswer;  // WordsDataManager::AllWords (no word: empty)

  template <class Visit>
  void ForEach(Visit&& visit) {
    visit("CheckImagesAndShowDownloadNeed", CheckImagesAndShowDownloadNeed);
    visit("CheckImagesOnEnterLevel", CheckImagesOnEnterLevel);
    visit("LevelAnswer", LevelAnswer);
  }
};

// game/localization.
struct LocalizationLinks {
  std::function<void(bool open)> EnableDropDown;   // DropDownHelper
  std::function<std::string()> InterfaceLanguage;  // LocalizationManager::Localization
  // TextLocalization::Initialize on the object's localized label, when it has
  // one (and, with `onlyStarted`, only once that label has started).
  std::function<void(engine::GameObject* object, bool onlyStarted)> LocalizeLabelAgain;
  // TextLocalization::SetKey on the object's localized label: the text of
  // another key, localized now and again on every change of language.
  std::function<void(engine::GameObject* object, const std::string& key)> SetLabelKey;

  template <class Visit>
  void ForEach(Visit&& visit) {
    visit("EnableDropDown", EnableDropDown);
    visit("InterfaceLanguage", InterfaceLanguage);
    visit("LocalizeLabelAgain", LocalizeLabelAgain);
    visit("SetLabelKey", SetLabelKey);
  }
};

// game/gameplay: the level session and the tutorial.
struct GameplayLinks {
  std::function<void(bool isDaylyQuest)> SetCurrentLevelData;  // GamePlayManager
  std::function<bool()> AnimateChangingLevel;                  // GamePlayManager
  std::function<bool()> IsDaylyQuest;                          // GamePlayManager
  std::function<bool()> IsBackLocked;                          // TutorialManager
  // TutorialManager: after a change of word in the remove-letters lesson's
  // last steps, the lesson is repeated on the new word.
  std::function<void()> RepeatRemoveLettersLesson;
  std::function<std::u32string(const std::string& answer, bool isDaily)>
      LettersForLevel;                   // LettersProvider::GetLettersForLevel
  std::function<int()> NextRepeatLevel;  // RepeatLevelProvider::GetNextRepeatLevel
  // The level session's event, raised at the end of every regular level's
  // set-up (GamePlayManager::RegularLevelStarted).
  engine::Event<>* RegularLevelStarted = nullptr;
  // GamePlayManager::IsRateUsDueOnLevel: the rate dialog is due when the
  // level starts.
  std::function<bool(int level)> IsRateUsDueOnLevel;
  // GamePlayManager::SetDailyImages: photo i goes on tile i of the daily level.
  std::function<void(const std::vector<engine::TexturePtr>& textures)> SetDailyImages;

  template <class Visit>
  void ForEach(Visit&& visit) {
    visit("SetCurrentLevelData", SetCurrentLevelData);
    visit("AnimateChangingLevel", AnimateChangingLevel);
    visit("IsDaylyQuest", IsDaylyQuest);
    visit("IsBackLocked", IsBackLocked);
    visit("RepeatRemoveLettersLesson", RepeatRemoveLettersLesson);
    visit("LettersForLevel", LettersForLevel);
    visit("NextRepeatLevel", NextRepeatLevel);
    visit("RegularLevelStarted", RegularLevelStarted);
    visit("IsRateUsDueOnLevel", IsRateUsDueOnLevel);
    visit("SetDailyImages", SetDailyImages);
  }
};

// game/achievements: AchievementObserver.
struct AchievementLinks {
  std::function<void(int id, int value)> SetAchivementValue;
  std::function<void(int id, int delta)> ChangeAchivementValue;
  std::function<void()> ResetAllAchievements;
  // Journals, once, what the cumulative counters gained before the first
  // synchronisation (then kept from the backend).
  std::function<void()> JournalGainsBeforeSync;
  std::function<int(int id)> AchievementValue;  // a counter's value (days in a row: 3)

  template <class Visit>
  void ForEach(Visit&& visit) {
    visit("SetAchivementValue", SetAchivementValue);
    visit("ChangeAchivementValue", ChangeAchivementValue);
    visit("ResetAllAchievements", ResetAllAchievements);
    visit("JournalGainsBeforeSync", JournalGainsBeforeSync);
    visit("AchievementValue", AchievementValue);
  }
};

// game/daily: DailyQuestManager.
struct DailyLinks {
  std::function<std::string()> DailyAnswer;  // DailyQuestManager::Answer
  std::function<bool(const std::string& openQuestTime)> DailyCheckIfNewDay;
  std::function<int()> DailyCurrentDayNumber;
  std::function<void(const std::string& openQuestTime)> DailySaveTimeLastQuestCompleted;
  std::function<void()> DailyOnDailyEventCompleted;

  template <class Visit>
  void ForEach(Visit&& visit) {
    visit("DailyAnswer", DailyAnswer);
    visit("DailyCheckIfNewDay", DailyCheckIfNewDay);
    visit("DailyCurrentDayNumber", DailyCurrentDayNumber);
    visit("DailySaveTimeLastQuestCompleted", DailySaveTimeLastQuestCompleted);
    visit("DailyOnDailyEventCompleted", DailyOnDailyEventCompleted);
  }
};

// game/analytics: RemoteConfigFetcher and the second analytics service.
struct AnalyticsLinks {
  std::function<void()> StartRewardVariantFetch;  // RemoteConfigFetcher::StartFetch
  std::function<bool()> RewardVariantDefined;     // RemoteConfigFetcher::ConfigDefined
  std::function<bool()> IsDefaultRewardConfig;    // RemoteConfigFetcher::IsDefaultConfig
  std::function<void()> InitSecondAnalytics;      // second analytics service

  template <class Visit>
  void ForEach(Visit&& visit) {
    visit("StartRewardVariantFetch", StartRewardVariantFetch);
    visit("RewardVariantDefined", RewardVariantDefined);
    visit("IsDefaultRewardConfig", IsDefaultRewardConfig);
    visit("InitSecondAnalytics", InitSecondAnalytics);
  }
};

// game/progress: ProgressManager, SessionManager, PlayersNameInitializer.
struct ProgressLinks {
  std::function<bool()> ProgressSynchronized;                                 // ProgressManager::IsSynchronized
  std::function<void(int coins)> SessionSetCoins;                             // SessionManager, then save
  std::function<void(int removeHints, int revealHints)> SessionSetFreeHints;  // SessionManager, then save
  std::function<void(int level)> SessionAddCompletedLevel;                    // SessionManager: a regular level solved
  std::function<void(int level)> SessionAddRevealHint;                        // SessionManager: reveal-letter hint used
  std::function<void(int level)> SessionAddRemoveHint;  // SessionManager: remove-letters hint used
  // A change of language: the open session ends (SessionManager::EndSession)
  // and one in the new language starts (StartSession).
  std::function<void()> SessionEnd;
  std::function<void()> SessionStart;
  std::function<std::string()> GetPlayerName;  // PlayersNameInitializer

  template <class Visit>
  void ForEach(Visit&& visit) {
    visit("ProgressSynchronized", ProgressSynchronized);
    visit("SessionSetCoins", SessionSetCoins);
    visit("SessionSetFreeHints", SessionSetFreeHints);
    visit("SessionAddCompletedLevel", SessionAddCompletedLevel);
    visit("SessionAddRevealHint", SessionAddRevealHint);
    visit("SessionAddRemoveHint", SessionAddRemoveHint);
    visit("SessionEnd", SessionEnd);
    visit("SessionStart", SessionStart);
    visit("GetPlayerName", GetPlayerName);
  }
};

inline BackendLinks backend;
inline ContentLinks content;
inline LocalizationLinks localization;
inline GameplayLinks gameplay;
inline AchievementLinks achievements;
inline DailyLinks daily;
inline AnalyticsLinks analytics;
inline ProgressLinks progress;

// The names ("daily.DailyAnswer") of the links no subsystem has installed.
std::vector<std::string> MissingLinks();

// Events the subsystems raise for the core (signal up).
// DailyQuestManager::OnDailyDataChange: a quest time was stored.
inline engine::Event<> OnDailyDataChange;
// Raised by the reminder subsystem when the app was opened through it.
inline engine::Event<> AppLaunchedFromNotification;
// Raised by LocalizationManager after every switch of interface language.
inline engine::Event<> InterfaceLanguageChanged;

// Helpers: the query's answer, or the fallback when the link is empty.
inline bool Ask(const std::function<bool()>& link, bool fallback) { return link ? link() : fallback; }

// For tests: `link` answers with `replacement` until the scope ends, then
// with what it answered before.
template <class Link>
class ScopedLink {
 public:
  ScopedLink(Link& link, std::type_identity_t<Link> replacement)
      : link_(link), saved_(std::exchange(link, std::move(replacement))) {}
  ~ScopedLink() { link_ = std::move(saved_); }
  ScopedLink(const ScopedLink&) = delete;
  ScopedLink& operator=(const ScopedLink&) = delete;

 private:
  Link& link_;
  Link saved_;
};

}  // namespace game::seams
