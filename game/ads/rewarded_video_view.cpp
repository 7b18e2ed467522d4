/*
 * Plays a rewarded video as an animation computed from its elapsed time, and reports the outcome
 * through the callbacks in the playback. Awake registers Present with the ad service; an accepted
 * playback is then advanced by Update, which calls Completed at full length, and ended by Close or
 * OnDestroy, which call Closed. `_playing` ties these together: while it is set, a second playback
 * is refused.
 */
#include "game/ads/rewarded_video_view.h"

#include <cmath>
#include <string>

#include "engine/game_object.h"
#include "engine/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "game/core/audio_manager.h"
#include "game/core/players_manager.h"

namespace game {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr float kBadgeWaitingAlpha = 0.35f;
}  // namespace

void RewardedVideoView::Awake() {
  if (Video) Video->SetActive(false);
  engine::Handle<RewardedVideoView> self(this);
  // The handle is tested at each call, so a request that outlives the view is answered with false.
  platform::AdService::Shared().SetPresenter(
      [self](const platform::VideoPlayback& playback) { return self && self->Present(playback); });
}

void RewardedVideoView::OnDestroy() {
  platform::AdService::Shared().SetPresenter(nullptr);
  // A video cut off by the end of the scene counts as closed.
  if (_playing && _playback.Closed) {
    // Cleared before the callback, so a Close made from inside it returns at once.
    _playing = false;
    _playback.Closed();
  }
}

bool RewardedVideoView::Present(const platform::VideoPlayback& playback) {
  if (_playing || !Video) return false;
  _playback = playback;
  _playing = true;
  _completed = false;
  _elapsed = 0;
  if (RewardBadge) RewardBadge->alpha = kBadgeWaitingAlpha;
  if (CountdownDone) CountdownDone->SetActive(false);
  if (CountdownText) CountdownText->gameObject()->SetActive(true);
  Video->SetActive(true);
  Animate();
  if (auto* audio = AudioManager::Instance()) audio->PauseMelody();
  PlaySound(StartSound);
  return true;
}

void RewardedVideoView::Update() {
  if (!_playing) return;
  // Unscaled time keeps the countdown running at its own pace when the game's time scale changes.
  _elapsed += engine::Time::unscaledDeltaTime();
  Animate();
  // The tolerance lets a sum of frame times just under the length, such as 4.9999999999 of 5,
  // complete in this frame.
  if (!_completed && _elapsed + 1e-9 >= _playback.seconds) {
    _completed = true;
    if (CountdownText) CountdownText->gameObject()->SetActive(false);
    if (CountdownDone) CountdownDone->SetActive(true);
    if (RewardBadge) RewardBadge->alpha = 1;
    PlaySound(EndSound);
    if (_playback.Completed) _playback.Completed();
  }
}

void RewardedVideoView::Animate() {
  const double length = _playback.seconds > 0 ? _playback.seconds : 1;
  const double t = std::min(_elapsed, length);
  // Rounds up, so a 5-second video starts at 5 and shows 1 at 4.2 seconds; the tiny subtraction
  // keeps a remainder of 1.0000000001 from showing 2.
  if (CountdownText) CountdownText->text = std::to_string(static_cast<int>(std::ceil(length - t - 1e-9)));
  if (ProgressFill) ProgressFill->fillAmount = static_cast<float>(t / length);
  // The coin turns about its upright axis once a second and bobs.
  if (Coin) {
    const float turn = static_cast<float>(std::cos(_elapsed * 2 * kPi));
    Coin->rectTransform().localScale = {std::max(0.08f, std::fabs(turn)), 1};
    Coin->rectTransform().anchoredPosition = {0, 150 + 24 * static_cast<float>(std::sin(_elapsed * kPi))};
  }
  // Sparkles circle the coin, each a little behind the one before.
  for (size_t i = 0; i < Sparkles.size(); ++i) {
    if (!Sparkles[i]) continue;
    const double angle = _elapsed * 0.8 * kPi + 2 * kPi * static_cast<double>(i) / static_cast<double>(Sparkles.size());
    auto& r = Sparkles[i]->rectTransform();
    r.anchoredPosition = {static_cast<float>(330 * std::cos(angle)), static_cast<float>(150 + 330 * std::sin(angle))};
    const float pulse = 0.7f + 0.3f * static_cast<float>(std::sin(_elapsed * 3 * kPi + static_cast<double>(i)));
    r.localScale = {pulse, pulse};
  }
}

void RewardedVideoView::Close() {
  if (!_playing) return;
  _playing = false;
  if (Video) Video->SetActive(false);
  if (auto* audio = AudioManager::Instance()) audio->PlayMelody();
  // Copied and cleared before the call, so a callback that presents another video finds the view
  // idle and its new playback is not wiped.
  auto closed = _playback.Closed;
  _playback = {};
  if (closed) closed();
}

void RewardedVideoView::PlaySound(const engine::AudioClipPtr& clip) {
  if (auto* audio = AudioManager::Instance()) audio->PlayAudio(clip);
}

}  // namespace game
