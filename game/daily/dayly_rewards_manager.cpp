/*
 * Runs the row of daily chests from the backend's state. DefineCurrentState takes a state, sets
 * the dates and the timer and redraws the cells; Update then counts down and asks for a new state
 * when the day ends. A press on the collect button sends a claim, and OnClaimAnswer pays the
 * reward before it opens the dialog, while a lost or empty answer is settled by asking for the
 * state again. Closing the dialog also ends in a state request. Request callbacks hold a Handle to
 * the manager and test it, because the answer may come after the manager is gone.
 */
#include "game/daily/dayly_rewards_manager.h"

#include "engine/debug.h"
#include "engine/routine.h"
#include "engine/time.h"
#include "engine/ui/canvas.h"
#include "game/core/audio_manager.h"
#include "game/core/indicator_handler.h"
#include "game/core/net_manager.h"
#include "game/core/players_manager.h"
#include "game/core/transition_panels_manager.h"
#include "game/daily/chest_animation.h"
#include "game/daily/chest_claim.h"
#include "game/daily/daily_info_reciever.h"
#include "game/daily/daily_quest_manager.h"
#include "game/daily/daily_rules.h"
#include "game/gameplay/game_play_manager.h"
#include "game/localization/text_localization.h"

namespace game {

namespace {

void ShowIndicator() {
  if (auto* indicator = IndicatorHandler::Instance()) indicator->ShowIndicator();
}
void StopIndicator() {
  if (auto* indicator = IndicatorHandler::Instance()) indicator->StopIndicator();
}

// Changes the alpha alone and keeps the tint. A null object or one without a Graphic is passed
// over, so results of Find can go straight in.
void SetAlpha(engine::GameObject* object, float alpha) {
  if (!object) return;
  if (auto* graphic = object->GetComponent<engine::Graphic>()) graphic->color.a = alpha;
}

// The label must be on the first child; a missing object, no child or no Text gives null.
engine::Text* FirstChildLabel(engine::GameObject* object) {
  if (!object || object->childCount() == 0) return nullptr;
  return object->GetChild(0)->GetComponent<engine::Text>();
}

}  // namespace

// ------------------------------------------------------------ state

void DaylyRewardsManager::DefineCurrentState(const daily_json::State& state) {
  if (!IsTestingMode) {
    _today = daily::UtcDateOf(state.serverTime);
    _lastCollectingDay = daily::UtcDateOf(state.lastRewardReceivedAt);
    // Counted from the server's time, not the device's clock, so a wrong clock on the device does
    // not move the day.
    _timeLeftToNewDay = daily::SecondsToNextUtcMidnight(state.serverTime);
  } else if (_today == DateTime()) {
    // In testing mode only the first state sets the day. Later Update moves it on by itself, and
    // taking it from each state would throw the test back to the real date.
    _today = daily::UtcDateOf(state.serverTime);
    _timeLeftToNewDay = TESTING_DAY_SECONDS;
  }
  _lastDayNumberCollected = state.lastRewardReceivedDay;
  _lastRewardReceivedAt = state.lastRewardReceivedAt;
  // Update switches this off when a day runs out, and only a new state switches it on again.
  _startedCountdown = true;
  SetDaysData();
}

void DaylyRewardsManager::DefineCurrentDay() {
  _currentDayInRow = daily::DefineCurrentDay(_lastCollectingDay, _today, _lastDayNumberCollected);
}

void DaylyRewardsManager::SetDaysData() {
  DefineCurrentDay();
  // Both values are dates without a time of day, so plain equality means "claimed today".
  _isCurrentDayRewardCollected = _today == _lastCollectingDay;
  // Dropped before the cells are redrawn: the countdown moves to another cell from day to day, and
  // Update must not go on writing into the old one.
  _countDownText = nullptr;
  if (!GeneralDaysContainer) return;
  const int n = _currentDayInRow;
  const bool c = _isCurrentDayRewardCollected;
  // Days count from 1 and children from 0, so day 1 is child 0. The second bound keeps a container
  // with fewer than seven cells from being read past its end.
  for (int i = 1; i <= DAYS_IN_ROW_COUNT && static_cast<size_t>(i) <= GeneralDaysContainer->childCount(); ++i) {
    engine::GameObject* cell = GeneralDaysContainer->GetChild(static_cast<size_t>(i - 1));
    const daily::DayCellLook look = daily::DayCell(i, n, c);
    if (auto* header = FirstChildLabel(cell->Find("Header"))) header->color = {1, 1, 1, look.headerAlpha};
    if (auto* decor = cell->Find("Decor")) decor->SetActive(look.decor);
    if (auto* armature = cell->Find("Armature")) {
      armature->SetActive(look.armature);
      if (auto* animation = armature->GetComponent<ChestAnimation>()) {
        if (look.armature)
          animation->Play(ChestAnimation::IDLE);
        else
          animation->Stop();
      }
    }
    if (auto* chest = cell->Find("ImageChest")) {
      chest->SetActive(look.chest);
      SetAlpha(chest, look.chestAlpha);
      if (chest->childCount() > 0) chest->GetChild(0)->SetActive(look.claimedMark);
    }
    if (auto* bottom = cell->Find("ImageBottom")) {
      bottom->SetActive(look.bottom);
      if (auto* label = FirstChildLabel(bottom)) {
        // The countdown is written as plain text by this class, while the other labels get a key
        // and are filled by TextLocalization.
        if (look.bottomCountdown) {
          label->color.a = 1;
          _countDownText = label;
        } else {
          label->color.a = 0.5f;
          if (auto* localization = label->gameObject()->GetComponent<TextLocalization>())
            localization->SetKey(look.bottomKey);
        }
      }
    }
    if (auto* collect = cell->Find("CollectBtn")) collect->SetActive(look.collectButton);
  }
  // Written at once, so the label does not show its former text until the next Update.
  if (_countDownText) _countDownText->text = daily::FormatCountdown(_timeLeftToNewDay);
}

void DaylyRewardsManager::Update() {
  if (!_startedCountdown) return;
  _timeLeftToNewDay -= static_cast<float>(engine::Time::deltaTime());
  // While time is left only the label changes; the code below runs once the count falls under
  // zero.
  if (_timeLeftToNewDay >= 0) {
    if (_countDownText) _countDownText->text = daily::FormatCountdown(_timeLeftToNewDay);
    return;
  }
  if (IsTestingMode) {
    _timeLeftToNewDay = TESTING_DAY_SECONDS;
    // Testing days last TESTING_DAY_SECONDS, and the date is moved on here because
    // DefineCurrentState no longer sets it.
    _today = _today.AddDays(1);
  } else {
    _timeLeftToNewDay = 86'400;
  }
  // Stopped before the request, or each frame until the answer would send another one.
  _startedCountdown = false;
  RequestStateRefresh();
}

void DaylyRewardsManager::RequestStateRefresh() {
  ShowIndicator();
  engine::Handle<DaylyRewardsManager> self(this);
  if (auto* reciever = DailyInfoReciever::Instance())
    reciever->GetCurrentState([self](const std::vector<std::string>& answer) {
      daily_json::RootResponce root;
      if (!self) return;
      // The empty test comes first, as answer[0] does not exist in an empty answer.
      if (answer.empty() || !FromJson(answer[0], root)) {
        DailyInfoReciever::HandleDataRequestError();
        return;
      }
      self->DefineCurrentState(root.state);
      StopIndicator();
    });
}

// ------------------------------------------------------------ the claim

void DaylyRewardsManager::OnCollectdRewardClick() {
  if (!NetManager::IsConnectionOK()) {
    if (auto* panels = TransitionPanelsManager::Instance()) panels->ShowAlertDialog();
    return;
  }
  if (chest_claim::InFlight()) return;  // the first press's claim is on its way
  // Noted before the request goes out, so that NoteEnded in a callback cannot come ahead of it.
  chest_claim::NoteSent(_lastRewardReceivedAt);
  engine::Handle<DaylyRewardsManager> self(this);
  if (auto* reciever = DailyInfoReciever::Instance()) {
    reciever->ClaimReward(
        [self](const std::vector<std::string>& answer) {
          // Ended before the handle is tested, so the note is closed even when the manager no
          // longer exists.
          chest_claim::NoteEnded();
          if (self) self->OnClaimAnswer(answer.empty() ? std::string() : answer[0]);
        },
        _currentDayInRow,
        // The backend may have recorded the claim before the answer was lost.
        [self] {
          chest_claim::NoteEnded();
          if (self) self->SettleLostClaim();
        });
  }
  ShowIndicator();
  if (auto* quest = DailyQuestManager::Instance()) quest->OnDailyEventCompleted();
  // DefineCurrentState does not read the claim date in testing mode, so it is set here and the
  // next redraw shows the chest as claimed.
  if (IsTestingMode) _lastCollectingDay = _today;
}

void DaylyRewardsManager::SettleLostClaim() {
  // The state's answer pays what the backend granted (DailyInfoReciever
  // settles every state) and the cells show the day as it stands. A failed
  // request leaves the claim pending for the next state.
  engine::Handle<DaylyRewardsManager> self(this);
  if (auto* reciever = DailyInfoReciever::Instance())
    reciever->GetCurrentState([self](const std::vector<std::string>& answer) {
      daily_json::RootResponce root;
      if (self && !answer.empty() && FromJson(answer[0], root)) self->DefineCurrentState(root.state);
    });
}

void DaylyRewardsManager::OnClaimAnswer(const std::string& body) {
  StopIndicator();
  daily_json::RootReward root;
  // No kind comes out when the body cannot be parsed or GrantedKind finds none in the reward; both
  // take the same way back through the backend's state.
  const auto kind = FromJson(body, root) ? chest_claim::GrantedKind(root.reward) : std::nullopt;
  if (!kind) {
    engine::Debug::LogWarning("DaylyRewardsManager: the claim answer holds no reward");
    DailyInfoReciever::HandleDataRequestError();
    SettleLostClaim();
    return;
  }
  // These members outlive this call: FillDialog reads the amount and the kind now, and
  // OnFinalCollectReward reads the kind when the dialog is closed.
  reward = root.reward;
  _benefitValue = reward.benefitAmount;
  _benefitType = *kind;
  const bool paid = chest_claim::Pay(reward, _benefitType, IsTestingMode);

  // A dialog window over the daily screen: Back and Enter reach it, and the
  // screen under it stays open.
  if (auto* panels = TransitionPanelsManager::Instance(); panels && ClaimRewardDialog)
    panels->ShowWindow(ClaimRewardDialog.get());
  if (Chest) Chest->Play(ChestAnimation::OPEN);
  FillDialog();
  // Lets OnFinalCollectReward accept a press for the dialog just opened.
  processingGettingReward = false;
  if (!paid) engine::Debug::Log("DaylyRewardsManager: the dialog shows a reward paid before");
}

void DaylyRewardsManager::FillDialog() {
  if (!RewardValue) return;
  auto* players = PlayersManager::Instance();
  // The language matters for the plural form of the hint word; English stands in when there is no
  // players manager.
  const Language language = players ? players->GetCurrentLanguage() : Language::EN;
  engine::SpritePtr picture;
  std::string key;
  switch (_benefitType) {
    case BenefitType::COINS:
      picture = Coin;
      key = "coins";
      break;
    case BenefitType::FREE_HINT_REMOVE:
      picture = HintRemove;
      key = daily::HintAmountKey(_benefitValue, language);
      break;
    case BenefitType::FREE_HINT_REVEAL:
      picture = HintReveal;
      key = daily::HintAmountKey(_benefitValue, language);
      break;
  }
  // Without a picture for the kind the image keeps the sprite it has.
  if (RewardTypeImage && picture) RewardTypeImage->sprite = picture;
  if (RewardKind) {
    const std::string hintName = HintNameKey(_benefitType);
    RewardKind->gameObject()->SetActive(!hintName.empty());
    auto* localization = RewardKind->gameObject()->GetComponent<TextLocalization>();
    if (localization && !hintName.empty()) localization->SetKey(hintName);
  }
  // The amount goes into the text's {0}, now and after a change of language.
  if (auto* localization = RewardValue->gameObject()->GetComponent<TextLocalization>()) {
    // The amount is set ahead of the key, so the text put up for that key already has its value
    // for {0}.
    localization->ParamsForReplace = {std::to_string(_benefitValue)};
    localization->SetKey(key);
  }
}

void DaylyRewardsManager::OnFinalCollectReward() {
  auto* panels = TransitionPanelsManager::Instance();
  // While another window fades out a close would be ignored: so is the press.
  if (processingGettingReward || !panels || !ClaimRewardDialog || TransitionPanelsManager::IsHidingWindow) return;
  // Blocks further presses while the dialog is closing; the coroutine below clears it.
  processingGettingReward = true;
  panels->HideWindow(ClaimRewardDialog.get());
  // The manager is passed as a parameter, not captured: parameters are copied into the coroutine's
  // frame, while captures would die with the temporary lambda after the first suspension.
  StartCoroutine([](DaylyRewardsManager* self) -> engine::Routine {
    // The wait ends when the dialog is inactive or gone, and only then are the cells brought up to
    // date.
    co_await engine::WaitWhile([self] { return self->ClaimRewardDialog && self->ClaimRewardDialog->activeSelf(); });
    self->processingGettingReward = false;
    self->RequestStateRefresh();
  }(this));
  // The reward is in the player's state already: show it arriving.
  auto* audio = AudioManager::Instance();
  if (_benefitType == BenefitType::COINS) {
    if (auto* game = GamePlayManager::Instance()) game->AnimateCoinsAmount();
    if (audio) audio->PlayCoinsSound();
  } else if (audio) {
    audio->PlayRevealLetterSound();
  }
}

// Stops the animations of all cells and of the dialog's chest. SetDaysData starts the open chest's
// idle animation again when the next state arrives.
void DaylyRewardsManager::OnDisable() {
  if (Chest) Chest->Stop();
  if (!GeneralDaysContainer) return;
  for (size_t i = 0; i < GeneralDaysContainer->childCount(); ++i)
    if (auto* armature = GeneralDaysContainer->GetChild(i)->Find("Armature"))
      if (auto* animation = armature->GetComponent<ChestAnimation>()) animation->Stop();
}

}  // namespace game
