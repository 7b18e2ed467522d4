/*
 * Keeps a rewarded video loaded, shows it on request, pays coins for it and keeps the free-coins
 * button in step. Start waits for a backend token, initialises the ad service and loads the first
 * ad; an ad that closes or fails to show triggers the next load, and a failed load is repeated
 * after a pause. Static events link the two classes: RewardedVideoRequested disables the button
 * and RewardedVideoLoaded enables it. Callbacks given to the service test a handle before they
 * touch the manager, which may be gone by then.
 */
#include "game/ads/ads_manager.h"

#include "engine/debug.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/backend/auth_manager.h"
#include "game/config.h"
#include "game/core/audio_manager.h"
#include "game/core/game_constants.h"
#include "game/core/net_manager.h"
#include "game/core/players_manager.h"
#include "game/core/safety_action.h"
#include "game/core/transition_panels_manager.h"
#include "game/gameplay/game_play_manager.h"

namespace game {

namespace {
// The ad service is a process-wide service; a new run (the engine's reset
// between tests) starts it afresh, as a new app start would.
void HookServiceReset() {
  // Awake runs for every new manager, but the subscription must be made once per process, or each
  // reset would run the handler several times.
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  engine::Application::Get().onReset.Subscribe([] {
    // Read before the reset, so that the service can be given the same settings after it.
    const platform::AdSettings settings = platform::AdService::Shared().settings();
    platform::AdService::Shared().Reset();
    platform::AdService::Shared().Configure(settings);
  });
}
}  // namespace

// AdsManager.

bool AdsManager::RewardedVideoCanBeShown() const { return _rewardedAd && _rewardedAd->CanShowAd(); }

void AdsManager::Awake() {
  HookServiceReset();
  engine::DontDestroyOnLoad(gameObject());
  // A unit id set beforehand wins; the configured one only fills an empty field.
  if (adUnitIdRewarded.empty()) adUnitIdRewarded = GameConfig::AdUnitIdRewarded;
}

void AdsManager::Start() { StartCoroutine(StartUp()); }

void AdsManager::OnDestroy() {
  ReleaseVideo();
  SingletonCleanUp();
}

engine::Routine AdsManager::StartUp() {
  // Signed in with the backend first.
  co_await engine::WaitUntil([] { return AuthManager::I && !AuthManager::I->BackToken.empty(); });
  engine::Handle<AdsManager> self(this);
  platform::AdService::Shared().Initialize([self] {
    if (self) self->LoadRewardedAd();
  });
}

// Does nothing when no ad is held. Afterwards RewardedVideoCanBeShown is false until the next load
// succeeds.
void AdsManager::ReleaseVideo() {
  if (!_rewardedAd) return;
  _rewardedAd->Destroy();
  _rewardedAd.reset();
}

void AdsManager::LoadRewardedAd() {
  // The old ad goes first, so that listeners of RewardedVideoRequested already find no video to
  // show.
  ReleaseVideo();
  engine::Debug::Log("Loading the rewarded ad.");
  SafetyAction::SafeInvoke(RewardedVideoRequested);
  engine::Handle<AdsManager> self(this);
  platform::AdService::Shared().LoadRewarded(
      adUnitIdRewarded, [self](std::shared_ptr<platform::RewardedAd> ad, std::optional<platform::AdError> error) {
        if (!self) return;
        // A missing ad counts as a failure even when no error comes with it.
        if (!ad || error) {
          const std::string reason = error ? error->message : std::string("no ad");
          engine::Debug::Log("Rewarded ad failed to load an ad with error : " + reason);
          // Must come before the routine starts, because LoadAfterPause takes the length of its
          // pause from _loadRetry.
          self->_loadRetry.Failed(reason);
          self->StartCoroutine(self->LoadAfterPause());
          return;
        }
        self->_loadRetry.Reset();
        engine::Debug::Log("Rewarded ad loaded with response : " + ad->GetResponseInfo());
        self->_rewardedAd = ad;
        // An ad serves one showing: closing it, or failing to show it, loads its successor, and
        // that load begins by destroying this one.
        ad->OnAdFullScreenContentClosed = [self] {
          if (self) self->LoadRewardedAd();
        };
        ad->OnAdFullScreenContentFailed = [self](const platform::AdError&) {
          engine::Debug::Log("");
          if (self) self->LoadRewardedAd();
        };
        // Raised last, with the ad stored and its callbacks set, because the button it enables may
        // be pressed right away.
        SafetyAction::SafeInvoke(RewardedVideoLoaded);
      });
}

engine::Routine AdsManager::LoadAfterPause() {
  co_await engine::WaitForSecondsRealtime(_loadRetry.PauseSeconds());
  // A reload started meanwhile (a closed video) has its own answer coming.
  if (!_rewardedAd) LoadRewardedAd();
}

void AdsManager::ShowRewarded() {
  if (!NetManager::IsConnectionOK()) {
    if (auto* panels = TransitionPanelsManager::Instance()) panels->ShowAlertDialog();
    return;
  }
  // Passed over without a message; RewardedVideoButton explains a missing video when its disabled
  // button is pressed.
  if (!RewardedVideoCanBeShown()) return;
  engine::Handle<AdsManager> self(this);
  // Coins hang on this reward callback, not on the closing of the ad, so a video closed without a
  // reward pays nothing.
  _rewardedAd->Show([self](const platform::AdReward& reward) {
    if (!self) return;
    self->StartCoroutine(self->RewardRoutine());
    // The service's amount is only logged; RewardRoutine pays the game's own fixed prize.
    char amount[32];
    std::snprintf(amount, sizeof amount, "%g", reward.amount);
    engine::Debug::Log("Rewarded ad rewarded the user. Type: " + reward.type + ", amount: " + amount + ".");
  });
  SafetyAction::SafeInvoke(RewardedStarted);
}

engine::Routine AdsManager::RewardRoutine() {
  co_await engine::EndOfFrame();
  if (auto* players = PlayersManager::Instance())
    players->ChangeCoinsAmount(GameConstants::COINS_PRIZE_FOR_REWARDED_VIDEO);
  // Raised after the balance change, so listeners can read the new amount; sound and coin
  // animation follow 0.3 seconds later.
  SafetyAction::SafeInvoke(RewardedWatched);
  co_await engine::WaitForSeconds(0.3);
  if (auto* audio = AudioManager::Instance()) audio->PlayAudio(audio->CoinsSound);
  if (auto* gameplay = GamePlayManager::Existing()) gameplay->AnimateCoinsAmount();
}

// RewardedVideoButton.

void RewardedVideoButton::Awake() {
  // The state is read once here, because an ad loaded before this button existed raised its event
  // too early for it.
  auto* ads = AdsManager::Instance();
  if (ads && ads->RewardedVideoCanBeShown())
    Enable();
  else
    Disable();
  // Both lambdas hold a bare `this`, so OnDestroy has to unsubscribe them or a later event would
  // reach a dead button.
  _loaded = AdsManager::RewardedVideoLoaded.Subscribe([this] { Enable(); });
  _requested = AdsManager::RewardedVideoRequested.Subscribe([this] { Disable(); });
}

void RewardedVideoButton::Update() {
  // Zero or less means no message is showing. The countdown uses unscaled time, so it runs out
  // even while game time is stopped.
  if (_messageLeft <= 0) return;
  _messageLeft -= engine::Time::unscaledDeltaTime();
  if (_messageLeft <= 0 && NoVideoMessage) NoVideoMessage->SetActive(false);
}

void RewardedVideoButton::OnPointerClick(engine::PointerEventData&) {
  if (!FreeCoinsButton || FreeCoinsButton->interactable) return;  // the button plays the video
  if (!NetManager::IsConnectionOK()) {
    if (auto* panels = TransitionPanelsManager::Instance()) panels->ShowAlertDialog();
    return;
  }
  if (!NoVideoMessage) return;
  NoVideoMessage->SetActive(true);
  // Another press while the message shows starts its time afresh.
  _messageLeft = NO_VIDEO_MESSAGE_SECONDS;
}

void RewardedVideoButton::OnDestroy() {
  AdsManager::RewardedVideoLoaded.Unsubscribe(_loaded);
  AdsManager::RewardedVideoRequested.Unsubscribe(_requested);
}

void RewardedVideoButton::Enable() {
  if (FreeCoinsButton) FreeCoinsButton->interactable = true;
  if (FreeCoinsText) FreeCoinsText->color = engine::Color{1, 1, 1, 1};
}

void RewardedVideoButton::Disable() {
  if (FreeCoinsButton) FreeCoinsButton->interactable = false;
  if (FreeCoinsText) FreeCoinsText->color = disabledTextColor;
}

}  // namespace game
