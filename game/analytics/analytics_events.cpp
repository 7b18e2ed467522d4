/*
 * Turns game events into analytics reports: Start subscribes the handlers, each handler gathers
 * its parameters from the player state, and ReportEvent logs, holds or drops the result depending
 * on the main service's readiness answer. Level, tutorial and push-opening reports also go to the
 * second service directly, whatever that answer is. The handlers capture this object, so OnDestroy
 * has to unsubscribe them.
 */
#include "game/analytics/analytics_events.h"

#include <cmath>

#include "game/ads/ads_manager.h"
#include "game/analytics/remote_config_fetcher.h"
#include "game/core/game_constants.h"
#include "game/core/language.h"
#include "game/core/players_manager.h"
#include "game/gameplay/game_play_manager.h"
#include "game/gameplay/level_timer.h"
#include "game/gameplay/tutorial_manager.h"
#include "game/notifications/notification_info.h"
#include "platform/preferences.h"

namespace game {

namespace {
using platform::AnalyticsParameter;

// Every report reads the player state; none is made while it is gone (the
// main scene being torn down).
PlayersManager& Players() { return *PlayersManager::Instance(); }
bool PlayerStateThere() { return PlayersManager::Instance() != nullptr; }

AnalyticsParameter Text(const char* name, const std::string& value) { return {name, value}; }
AnalyticsParameter Number(const char* name, long long value) { return {name, value}; }

std::string LanguageName() { return Languages::Name(Players().GetCurrentLanguage()); }
std::string LevelName(int level) { return "Level_" + std::to_string(level); }
}  // namespace

// Any character other than the mask '*' and NUL counts, so "*A*B" gives 2 and an empty text gives
// 0.
int AnalyticsEvents::CountRevealedLetters(const std::u32string& savedAnswerLetters) {
  int count = 0;
  for (char32_t c : savedAnswerLetters)
    if (c != U'*' && c != U'\0') ++count;
  return count;
}

// The remove-letters hint is charged once, and not at all for levels -1 and 0, while revealed
// letters are charged at any level. With the hint used and two letters revealed, level 0 gives the
// prize minus two letter prices; level 1 loses the hint price as well.
int AnalyticsEvents::BalanceChange(int levelPrize, int level, bool removeHintUsed, int revealedLetters) {
  int change = levelPrize;
  if (removeHintUsed && level > 0) change -= GameConstants::COINS_FOR_REMOVE_LETTERS;
  return change - revealedLetters * GameConstants::COINS_FOR_REVEAL_LETTER;
}

long long AnalyticsEvents::WholeSeconds(float seconds) { return static_cast<long long>(std::trunc(seconds)); }

void AnalyticsEvents::Start() {
  // The answer may come after this object is destroyed; the handle then tests false and the
  // callback leaves without touching it.
  engine::Handle<AnalyticsEvents> self(this);
  platform::AnalyticsService::Shared().CheckAndFixDependenciesAsync([self](bool available) {
    if (!self) return;
    if (available) {
      platform::AnalyticsService::Shared().SetAnalyticsCollectionEnabled(true);
      self->initialized = true;
      // The events held until now go first, in the order they happened.
      for (auto& held : self->_held)
        platform::AnalyticsService::Shared().LogEvent(held.name, held.parameters, held.context);
    } else {
      self->errorInitialized = true;
    }
    // Runs for either answer. After a failure ReportEvent returns early, so the queue cannot fill
    // again.
    self->_held.clear();
  });

  // Keeps each event's address with its subscription id so that OnDestroy can undo them in one
  // loop. The player state is checked when the event fires, not when it is subscribed.
  auto listen = [this](engine::Event<>& event, std::function<void()> handler) {
    _subscriptions.push_back({&event, event.Subscribe([handler = std::move(handler)] {
                                if (PlayerStateThere()) handler();
                              })});
  };
  listen(GamePlayManager::RegularLevelStarted, [this] { ReportLevelStart(); });
  // This event carries a bool, so it does not fit the list of parameterless events and needs its
  // own id and player-state check.
  _completed = GamePlayManager::RegularLevelCompleted.Subscribe([this](bool repeat) {
    if (PlayerStateThere()) ReportLevelComplete(repeat);
  });
  listen(TutorialManager::FirstLetterTutorialClicked, [this] { ReportTutorialStep(FIRST_LETTER_TUTORIAL); });
  listen(TutorialManager::TutorialHintsButtonClick, [this] { ReportTutorialStep(HINTS_BUTTON_CLICK_TUTORIAL); });
  listen(TutorialManager::RemoveHintUsed, [this] { ReportTutorialStep(HINT_REMOVE_TUTORIAL); });
  listen(DailyRegularNotification::AppLaunchedFromNotificationWithNewLevel, [this] { ReportPushOpen(); });
  listen(AdsManager::RewardedStarted, [this] { ReportRewarded(KVR_REWARDED_SHOW); });
  listen(AdsManager::RewardedWatched, [this] { ReportRewarded(KVR_REWARDED); });
}

void AnalyticsEvents::OnDestroy() {
  for (auto& [event, id] : _subscriptions) event->Unsubscribe(id);
  _subscriptions.clear();
  GamePlayManager::RegularLevelCompleted.Unsubscribe(_completed);
}

void AnalyticsEvents::ReportEvent(const std::string& eventName, Parameters parameters) {
  if (errorInitialized) return;
  // The variant in force and the language when the event happened, for the
  // backend's views.
  platform::AnalyticsContext context{RemoteConfigFetcher::GetSavedType(), LanguageName()};
  if (initialized) {
    platform::AnalyticsService::Shared().LogEvent(eventName, parameters, context);
    return;
  }
  // Held until the readiness answer: logged then if the service can run,
  // dropped if it cannot.
  _held.push_back({eventName, std::move(parameters), std::move(context)});
}

void AnalyticsEvents::ReportLevelStart() {
  const int level = Players().GetCurrentLevel();
  // Restarting the level reported last sends nothing, even in a later run, because its number is
  // kept in the preferences. Only one number is kept: starting levels 5, 6 and then 5 again
  // reports three starts. The default of -1000 cannot be mistaken for the first level, -1.
  if (level == platform::PlayerPrefs::GetInt(LAST_SENT_LEVEL_KEY, NO_LEVEL_SENT)) return;
  ReportEvent(EVENT_LEVEL_START, {Text(LEVEL_ID_PARAMETER, std::to_string(level)),
                                  Number(CURRENT_BALANCE_PARAMETER, Players().GetCoinsAmount()),
                                  Text(DAYS_PARAMETER, std::to_string(Players().DaysSinceFirstEnter()))});
  // Numbering starts at -1, so level 0 is the second level. The check above also keeps its restart
  // from repeating this step.
  if (level == 0) ReportTutorialStep(SECOND_LEVEL_STARTED_TUTORIAL);
  platform::PlayerPrefs::SetInt(LAST_SENT_LEVEL_KEY, level);
  platform::ProgressionAnalytics::Shared().NewProgressionEvent(platform::ProgressionStatus::Start, LanguageName(),
                                                               LevelName(level));
}

// The level, hint use and answer letters are read as the event fires, so the player state must
// still describe the finished level at that moment.
void AnalyticsEvents::ReportLevelComplete(bool isRepeat) {
  const int level = Players().GetCurrentLevel();
  const bool removeUsed = Players().IsRemoveHintUsed();
  const int revealed = CountRevealedLetters(Players().GetCurrentAnswerLetters());
  const auto* timer = LevelTimer::Existing();
  ReportEvent(EVENT_LEVEL_FINISH,
              {Text(LEVEL_ID_PARAMETER, std::to_string(level)),
               Text(DAYS_PARAMETER, std::to_string(Players().DaysSinceFirstEnter())),
               Text(LOCALIZATION_PARAMETER, LanguageName()), Text(HINT_CLEAR_PARAMETER, removeUsed ? "1" : "0"),
               Text(HINT_LETTERS_PARAMETER, std::to_string(revealed)),
               Number(CURRENT_BALANCE_PARAMETER, Players().GetCoinsAmount()),
               Number(CHANGE_BALANCE_PARAMETER,
                      BalanceChange(GameConstants::COINS_PRIZE_FOR_ONE_LEVEL(), level, removeUsed, revealed)),
               Number(LEVEL_TIME_PARAMETER, WholeSeconds(timer ? timer->TotalTime : 0.f)),
               Text(LEVEL_REPEAT_PARAMETER, isRepeat ? "repeat" : "new")});
  if (level == -1) ReportTutorialStep(VERY_FIRST_LEVEL_COMPLETE_TUTORIAL);
  platform::ProgressionAnalytics::Shared().NewProgressionEvent(platform::ProgressionStatus::Complete, LanguageName(),
                                                               LevelName(level));
}

// The first service gets the step as text, the second as a number. Repeats are not filtered here:
// a step is sent as often as its event fires.
void AnalyticsEvents::ReportTutorialStep(int step) {
  ReportEvent(EVENT_TUTORIAL, {Text(TUTORIAL_STEP_PARAMETER, std::to_string(step))});
  platform::ProgressionAnalytics::Shared().NewDesignEvent(EVENT_TUTORIAL, static_cast<double>(step));
}

void AnalyticsEvents::ReportPushOpen() {
  ReportEvent(EVENT_PUSH_OPEN, {Text(LEVEL_ID_PARAMETER, std::to_string(Players().GetCurrentLevel())),
                                Text(DAYS_PARAMETER, std::to_string(Players().DaysSinceFirstEnter()))});
  platform::ProgressionAnalytics::Shared().NewDesignEvent(EVENT_PUSH_OPEN);
}

// Showing a video and earning its reward differ only in the event name; neither is sent to the
// second service.
void AnalyticsEvents::ReportRewarded(const char* eventName) {
  ReportEvent(eventName, {Text(LEVEL_ID_PARAMETER, std::to_string(Players().GetCurrentLevel())),
                          Text(REWARDED_TYPE_PARAMETER, REWARDED_TYPE),
                          Text(DAYS_PARAMETER, std::to_string(Players().DaysSinceFirstEnter()))});
}

}  // namespace game
