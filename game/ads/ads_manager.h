#pragma once
// Rewarded video: `AdsManager` keeps one video of the ad service loaded,
// shows it on the player's request and pays the prize; `RewardedVideoButton`
// keeps the free-coins button usable only while a video is ready.
#include <memory>
#include <string>

#include "engine/event.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/ui/event_system.h"
#include "game/backend/retry_pause.h"
#include "game/core/mono_singleton.h"
#include "platform/ad_service.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

namespace game {

class AdsManager : public MonoSingleton<AdsManager> {
 public:
  // The rewarded-video ad unit; a setting (GameConfig::AdUnitIdRewarded).
  std::string adUnitIdRewarded;
  std::shared_ptr<platform::RewardedAd> _rewardedAd;

  // A video has been loaded and can be shown.
  static inline engine::Event<> RewardedVideoLoaded;
  // A new video is being loaded; none can be shown until it arrives.
  static inline engine::Event<> RewardedVideoRequested;
  static inline engine::Event<> RewardedStarted;
  // The player earned the reward and the coins were added.
  static inline engine::Event<> RewardedWatched;

  bool RewardedVideoCanBeShown() const;
  // The player's request to watch a video (the free-coins button).
  void ShowRewarded();
  void LoadRewardedAd();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  engine::Routine StartUp();
  engine::Routine RewardRoutine();
  engine::Routine LoadAfterPause();
  void ReleaseVideo();

  // A load that finds no video is tried again after a pause that grows
  // with each failure in a row (no fill often lasts a while).
  RetryPause _loadRetry{"Rewarded video load", {1, 5, 300}};
};

class RewardedVideoButton : public engine::Behaviour, public engine::IPointerClickHandler {
 public:
  static constexpr double NO_VIDEO_MESSAGE_SECONDS = 2.5;

  engine::Handle<engine::Button> FreeCoinsButton;
  engine::Handle<engine::Text> FreeCoinsText;
  engine::Color disabledTextColor{1, 1, 1, 0.5f};
  // Shown for a moment when the disabled button is tapped: no video now.
  engine::Handle<engine::GameObject> NoVideoMessage;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void Enable();
  void Disable();
  // A tap on the disabled button says why nothing plays.
  void OnPointerClick(engine::PointerEventData& e) override;

 private:
  engine::SubscriptionId _loaded = 0, _requested = 0;
  double _messageLeft = 0;
};

}  // namespace game
