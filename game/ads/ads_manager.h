#pragma once
// Rewarded video: `AdsManager` keeps one video of the ad service loaded,
// shows it on the player's request and pays the prize; `RewardedVideoButton`
// keeps the free-coins button usable only while a video is ready.
#include <memory>
#include <string>

#include "engine/event.h"
#include "engine/math.h"
#include "engine/object.h"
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
  void ReleaseVideo();
};

class RewardedVideoButton : public engine::Behaviour {
 public:
  engine::Handle<engine::Button> FreeCoinsButton;
  engine::Handle<engine::Text> FreeCoinsText;
  engine::Color disabledTextColor{1, 1, 1, 0.5f};

  void Awake() override;
  void OnDestroy() override;
  void Enable();
  void Disable();

 private:
  engine::SubscriptionId _loaded = 0, _requested = 0;
};

}  // namespace game
