#pragma once
// The ad service's full-screen view: while a rewarded video plays it covers
// the game with a few seconds of animation, a countdown to the reward, a
// progress bar and a close control, and plays its sound unless sound is off.
// The view is the ad service's presenter while it exists.
#include <vector>

#include "engine/audio.h"
#include "engine/component.h"
#include "engine/object.h"
#include "platform/ad_service.h"

namespace engine {
class CanvasGroup;
class GameObject;
class Image;
class Text;
}  // namespace engine

namespace game {

class RewardedVideoView : public engine::Behaviour {
 public:
  // Scene references.
  engine::Handle<engine::GameObject> Video;  // the full-screen layer, inactive while nothing plays
  engine::Handle<engine::Text> CountdownText;
  engine::Handle<engine::GameObject> CountdownDone;  // the check shown once the reward is earned
  engine::Handle<engine::Image> ProgressFill;
  engine::Handle<engine::GameObject> Coin;  // spins while the video plays
  std::vector<engine::Handle<engine::GameObject>> Sparkles;
  engine::Handle<engine::CanvasGroup> RewardBadge;  // "+10": faint while playing, bright once earned
  engine::AudioClipPtr StartSound;
  engine::AudioClipPtr EndSound;

  bool IsPlaying() const { return _playing; }
  double Elapsed() const { return _elapsed; }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  // The close control.
  void Close();

 private:
  bool Present(const platform::VideoPlayback& playback);
  void Animate();
  void PlaySound(const engine::AudioClipPtr& clip);

  platform::VideoPlayback _playback;
  bool _playing = false;
  bool _completed = false;
  double _elapsed = 0;
};

}  // namespace game
