/*
 * Takes the daily quest from the lobby to the level through backend callbacks and coroutines. At
 * start and after a completed quest, a state request leads to HandleState, which sets the marker
 * and starts the countdown that Update runs down. StartDailyQuest fetches the photos alongside the
 * server time and then the word, while OpeningRoutine waits for IsDailyImagesDownloaded and
 * AnswerRecieved. ShowDailyStartScreen clears both flags, so it belongs before StartDailyQuest.
 * Request callbacks hold a Handle and test it, because the manager may be gone when an answer
 * arrives.
 */
#include "game/daily/daily_quest_manager.h"

#include "engine/debug.h"
#include "engine/time.h"
#include "engine/ui/text.h"
#include "game/content/updates_reciever.h"
#include "game/core/indicator_handler.h"
#include "game/core/net_manager.h"
#include "game/core/players_manager.h"
#include "game/core/safety_action.h"
#include "game/core/transition_panels_manager.h"
#include "game/daily/daily_info_reciever.h"
#include "game/daily/daily_rules.h"
#include "game/daily/dayly_rewards_manager.h"
#include "game/gameplay/game_play_manager.h"
#include "platform/preferences.h"

namespace game {

namespace {

using platform::PlayerPrefs;

TransitionPanelsManager* Panels() { return TransitionPanelsManager::Instance(); }
void ShowIndicator() {
  if (auto* indicator = IndicatorHandler::Instance()) indicator->ShowIndicator();
}
void StopIndicator() {
  if (auto* indicator = IndicatorHandler::Instance()) indicator->StopIndicator();
}
DailyInfoReciever* Reciever() { return DailyInfoReciever::Instance(); }

// The "/session/timestamp" answer {"timestamp":<seconds>} without its
// 13-character prefix and its closing brace: the bare seconds text, or
// empty when the answer has another shape.
std::string BareSecondsOf(const std::string& answer) {
  constexpr size_t kPrefix = 13;
  // At least one character must stand between prefix and brace, hence the 2. The answer
  // {"timestamp":1700000000} has 24 characters, so 10 are taken from position 13: 1700000000.
  if (answer.size() < kPrefix + 2 || answer.back() != '}') return {};
  std::string seconds = answer.substr(kPrefix, answer.size() - kPrefix - 1);
  // The text is returned rather than the number because it is later stored and passed on as text.
  return daily::ParseUnixSeconds(seconds) ? seconds : std::string();
}

}  // namespace

void DailyQuestManager::Awake() {
  engine::Handle<DailyQuestManager> self(this);
  // The links look the manager up at call time instead of capturing it, so they hold no pointer
  // that could outlive it.
  seams::DailyAnswer = [] {
    auto* m = DailyQuestManager::Existing();
    return m ? m->GetCurrentDayAnswer() : std::string();
  };
  seams::DailyCheckIfNewDay = [](const std::string& time) {
    auto* m = DailyQuestManager::Existing();
    // No manager means a new day, the same answer CheckIfNewDay gives for a time it cannot read.
    return !m || m->CheckIfNewDay(time);
  };
  seams::DailyCurrentDayNumber = [] {
    auto* m = DailyQuestManager::Existing();
    return m ? m->CurrentDayNumber : DAILY_LEVEL_NUMBER;
  };
  seams::DailySaveTimeLastQuestCompleted = [](const std::string& time) {
    if (auto* m = DailyQuestManager::Existing()) m->SaveTimeLastQuestCompleted(time);
  };
  seams::DailyOnDailyEventCompleted = [] {
    if (auto* m = DailyQuestManager::Existing()) m->OnDailyEventCompleted();
  };
  // The day's photos could not be had: a pending opening is abandoned.
  _imagesFailed = UpdatesReciever::DailyImagesFailed.Subscribe([self] {
    if (self) self->StopAllCoroutines();
  });
}

void DailyQuestManager::OnDestroy() {
  UpdatesReciever::DailyImagesFailed.Unsubscribe(_imagesFailed);
  // Clearing the links keeps them from answering for a manager that has been destroyed.
  seams::DailyAnswer = nullptr;
  seams::DailyCheckIfNewDay = nullptr;
  seams::DailyCurrentDayNumber = nullptr;
  seams::DailySaveTimeLastQuestCompleted = nullptr;
  seams::DailyOnDailyEventCompleted = nullptr;
  MonoSingleton::OnDestroy();
}

void DailyQuestManager::Start() { WaitAndRequestInitialState(); }

void DailyQuestManager::WaitAndRequestInitialState() { StartCoroutine(StartRoutine()); }

engine::Routine DailyQuestManager::StartRoutine() {
  // The wait comes before the request because HandleState, which runs on the answer, judges
  // completion by the stored quest time.
  co_await engine::WaitUntil([] { return seams::Ask(seams::ProgressSynchronized, false); });
  engine::Handle<DailyQuestManager> self(this);
  if (auto* reciever = Reciever())
    reciever->GetInitialState([self](const std::vector<std::string>& answer) {
      daily_json::RootResponce root;
      if (!self || answer.empty() || !FromJson(answer[0], root)) {
        engine::Debug::LogWarning("DailyQuestManager: the daily state answer is not a state");
        return;
      }
      self->HandleState(root.state);
    });
}

void DailyQuestManager::HandleState(const daily_json::State& state) {
  _startTimeListener = true;
  // The countdown starts from the backend's clock, not the device's: a server time of 86390 leaves
  // 10 seconds.
  TimeLeftToNewDay = daily::SecondsToNextUtcMidnight(state.serverTime);
  const DateTime today = daily::UtcDateOf(state.serverTime);
  IsCurrentDayQuestCompleted = GetTimeOfLastCompletedQuest().Date() == today;
  const bool chestClaimedToday = daily::UtcDateOf(state.lastRewardReceivedAt) == today;
  // The marker stays on while either the chest or the quest is still open today; a claimed chest
  // alone does not turn it off.
  if (NewIcon) NewIcon->SetActive(!(chestClaimedToday && IsCurrentDayQuestCompleted));
  UpdateTimerAndPlayButton();
  ShowCountdown();
}

// Refreshes completion and countdown for the daily screen but leaves NewIcon and
// _startTimeListener alone, so the countdown does not tick until HandleState has run once.
void DailyQuestManager::DefineTimers(const daily_json::State& state) {
  IsCurrentDayQuestCompleted = GetTimeOfLastCompletedQuest().Date() == daily::UtcDateOf(state.serverTime);
  UpdateTimerAndPlayButton();
  TimeLeftToNewDay = daily::SecondsToNextUtcMidnight(state.serverTime);
  ShowCountdown();
}

void DailyQuestManager::UpdateTimerAndPlayButton() {
  if (Timer) Timer->SetActive(IsCurrentDayQuestCompleted);
  if (LobbyTimer) LobbyTimer->SetActive(IsCurrentDayQuestCompleted);
  if (PlayBtn) PlayBtn->gameObject()->SetActive(!IsCurrentDayQuestCompleted);
}

void DailyQuestManager::ShowCountdown() {
  const std::string text = daily::FormatCountdown(TimeLeftToNewDay);
  for (auto* holder : {Timer.get(), LobbyTimer.get()}) {
    // The label sits on the first child, so a holder without children is skipped before
    // GetChild(0).
    if (!holder || holder->childCount() == 0) continue;
    if (auto* label = holder->GetChild(0)->GetComponent<engine::Text>()) label->text = text;
  }
}

void DailyQuestManager::Update() {
  // Until a state has arrived TimeLeftToNewDay is just its initial 0, and counting down from it
  // would report a new day at once.
  if (!_startTimeListener) return;
  TimeLeftToNewDay -= static_cast<float>(engine::Time::deltaTime());
  if (TimeLeftToNewDay >= 0) {
    ShowCountdown();
    return;
  }
  // A new UTC day: the quest is open again; the next state answer re-bases
  // the countdown on the backend's clock.
  IsCurrentDayQuestCompleted = false;
  UpdateTimerAndPlayButton();
  // A full day is set before the answer arrives; left below zero, the value would send another
  // request on the next frame. If the answer is unusable, the countdown simply runs on from here.
  TimeLeftToNewDay = 86'400;
  engine::Handle<DailyQuestManager> self(this);
  if (auto* reciever = Reciever())
    reciever->GetInitialState([self](const std::vector<std::string>& answer) {
      daily_json::RootResponce root;
      if (self && !answer.empty() && FromJson(answer[0], root)) self->HandleState(root.state);
    });
}

// ------------------------------------------------------------ the screen

void DailyQuestManager::ShowDailyStartScreen() {
  if (!NetManager::IsConnectionOK()) {
    if (auto* panels = Panels()) panels->ShowAlertDialog();
    return;
  }
  // A flag left true by an earlier opening would let OpeningRoutine go ahead with the old word or
  // photos.
  AnswerRecieved = false;
  if (auto* updates = UpdatesReciever::Instance()) updates->IsDailyImagesDownloaded = false;
  ShowIndicator();
  engine::Handle<DailyQuestManager> self(this);
  if (auto* reciever = Reciever())
    reciever->GetCurrentState([self](const std::vector<std::string>& answer) {
      if (self) self->DefineCurrentStateOnSceanOpen(answer.empty() ? std::string() : answer[0]);
    });
}

void DailyQuestManager::DefineCurrentStateOnSceanOpen(const std::string& body) {
  daily_json::RootResponce root;
  if (!FromJson(body, root)) {
    // A body that is not a state ends like a failed request, which also stops the indicator
    // started by ShowDailyStartScreen.
    DailyInfoReciever::HandleDataRequestError();
    return;
  }
  // The timers and the Play button are set before the window is shown, so it opens with today's
  // state.
  DefineTimers(root.state);
  if (auto* panels = Panels(); panels && DailyScreen) panels->ShowWindow(DailyScreen.get());
  if (auto* rewards = DaylyRewardsManager::Instance()) rewards->DefineCurrentState(root.state);
  StopIndicator();
}

// ------------------------------------------------------------ the level

void DailyQuestManager::StartDailyQuest() {
  if (!NetManager::IsConnectionOK()) {
    if (auto* panels = Panels()) panels->ShowAlertDialog();
    return;
  }
  ShowIndicator();
  auto* players = PlayersManager::Instance();
  if (auto* updates = UpdatesReciever::Instance())
    updates->GetDailyPackInfo(players ? players->GetCurrentLanguage() : Language::EN);
  engine::Handle<DailyQuestManager> self(this);
  // The time answer leads to GetCurrentAnswer, then to the word list and DefineCurrentAnswer,
  // which raises AnswerRecieved. The photos load independently of this chain.
  if (auto* reciever = Reciever())
    reciever->GetCurrentTime([self](const std::vector<std::string>& answer) {
      if (self) self->GetCurrentAnswer(answer.empty() ? std::string() : answer[0]);
    });
  StartCoroutine(OpeningRoutine());
}

void DailyQuestManager::GetCurrentAnswer(const std::string& body) {
  // Kept in a member because the word lookup, the level and the stored opening time must all use
  // the same server time.
  dateRawResponce = BareSecondsOf(body);
  if (dateRawResponce.empty()) {
    engine::Debug::LogWarning("DailyQuestManager: the server time answer is not a time");
    DailyInfoReciever::HandleDataRequestError();
    return;
  }
  engine::Handle<DailyQuestManager> self(this);
  if (auto* reciever = Reciever())
    reciever->GetDailyAnswer(dateRawResponce, [self](const std::vector<std::string>& answer) {
      if (self) self->DefineCurrentAnswer(answer.size() > 0 ? answer[0] : "", answer.size() > 1 ? answer[1] : "");
    });
}

void DailyQuestManager::DefineCurrentAnswer(const std::string& csv, const std::string& date) {
  const std::string day = daily::DailyDayText(date);
  // Both a word and a non-empty day text are required. Answer is filled before the flag goes up,
  // since the flag lets the level start.
  if (auto answer = daily::DailyAnswerForDay(csv, day); answer && !day.empty()) {
    Answer = *answer;
    AnswerRecieved = true;
    return;
  }
  // Without a word for the day the level cannot open: end the wait the way
  // a failed request ends it.
  engine::Debug::LogWarning("DailyQuestManager: the daily word list has no word for " + day);
  DailyInfoReciever::HandleDataRequestError();
}

engine::Routine DailyQuestManager::OpeningRoutine() {
  // Photos and word may finish in either order, as both flags are polled. A failure raises
  // neither; it ends the routine through StopAllCoroutines.
  co_await engine::WaitUntil([] {
    auto* updates = UpdatesReciever::Existing();
    return updates && updates->IsDailyImagesDownloaded;
  });
  co_await engine::WaitUntil([this] { return AnswerRecieved; });
  StopIndicator();
  if (auto* panels = Panels(); panels && DailyScreen) panels->HideWindow(DailyScreen.get());
  StartDailyGame();
}

void DailyQuestManager::StartDailyGame() {
  // The photos and the server time are handed over before StartGame, so they are in place when the
  // level is set up.
  if (auto* updates = UpdatesReciever::Instance()) updates->SendDailyTexturesToGame();
  if (auto* game = GamePlayManager::Instance()) game->OpenQuestTimeResponce = dateRawResponce;
  if (auto* panels = Panels()) panels->StartGame(true);
  // After the level's set-up, so that its new-day check compares this
  // opening with the one before.
  SaveTimeOfOpenedQuest(dateRawResponce);
}

void DailyQuestManager::OnDailyEventCompleted() {
  // The marker goes off at once, but the state requested next may turn it on again if today's
  // chest is unclaimed. HandleState rereads the stored completion time, so that time must be saved
  // before the answer arrives.
  if (NewIcon) NewIcon->SetActive(false);
  WaitAndRequestInitialState();
}

// ------------------------------------------------------------ stored times

void DailyQuestManager::SaveTimeLastQuestCompleted(const std::string& text) {
  // Storing an empty text would replace a good time with one that cannot be parsed.
  if (text.empty()) return;
  PlayerPrefs::Batch withListeners;  // the time and the upload flag together
  PlayerPrefs::SetString(DATE_LAST_QUEST_COMPLETED_KEY, text);
  SafetyAction::SafeInvoke(OnDailyDataChange);
}

void DailyQuestManager::SaveTimeOfOpenedQuest(const std::string& text) {
  if (text.empty()) return;
  PlayerPrefs::Batch withListeners;  // the time and the upload flag together
  PlayerPrefs::SetString(TIME_OF_OPENED_QUEST_KEY, text);
  SafetyAction::SafeInvoke(OnDailyDataChange);
}

DateTime DailyQuestManager::StoredTime(const char* key) {
  const auto seconds = daily::ParseUnixSeconds(PlayerPrefs::GetString(key));
  // A missing or unreadable time becomes a default DateTime, so callers get no separate sign that
  // nothing was stored.
  return seconds ? TimeUtil::UnixTimestampToDateTime(*seconds) : DateTime();
}

DateTime DailyQuestManager::GetTimeOfLastCompletedQuest() const { return StoredTime(DATE_LAST_QUEST_COMPLETED_KEY); }
DateTime DailyQuestManager::GetLastTimeOpenedQuest() const { return StoredTime(TIME_OF_OPENED_QUEST_KEY); }
std::string DailyQuestManager::GetRecordCompletedQuest() const {
  return PlayerPrefs::GetString(DATE_LAST_QUEST_COMPLETED_KEY);
}
std::string DailyQuestManager::GetRecordOpenedQuest() const { return PlayerPrefs::GetString(TIME_OF_OPENED_QUEST_KEY); }

bool DailyQuestManager::CheckIfNewDay(const std::string& timeText) const {
  const auto seconds = daily::ParseUnixSeconds(timeText);
  if (!seconds) return true;
  // Dates are compared, not elapsed time: opened at 86399 and asked at 86400, one second apart, is
  // a new day. An earlier date is not new, and once this opening's own time is stored the same
  // question gives false.
  return TimeUtil::UnixTimestampToDateTime(*seconds).Date() > GetLastTimeOpenedQuest().Date();
}

}  // namespace game
