/*
 * Parses ad settings, answers load requests locally and turns each loaded ad into at most one
 * playback. LoadRewarded passes an ad to the caller, whose Show hands the presenter callbacks tied
 * to that ad. Ads read the settings, failure draws and presenter from AdService::Shared(), so a
 * presenter must be set before Show.
 */
#include "platform/ad_service.h"

#include <cmath>

#include "platform/main_thread.h"
#include "platform/number_text.h"

namespace platform {

std::optional<AdSettings> AdSettings::Parse(std::string_view text, std::string* error) {
  AdSettings s;
  if (text == "off") {
    s.fill = Fill::Off;
    return s;
  }
  if (text == "always") {
    s.fill = Fill::Always;
    return s;
  }
  const auto rate = ParseDouble(text);
  if (rate && std::isfinite(*rate) && *rate >= 0 && *rate <= 1) {
    s.fill = Fill::FailureRate;
    s.failureRate = *rate;
    return s;
  }
  if (error) *error = "expected off, always or a failure rate from 0 to 1, got '" + std::string(text) + "'";
  return std::nullopt;
}

// RewardedAd.

RewardedAd::RewardedAd(std::string adUnitId, std::string responseId)
    : adUnitId_(std::move(adUnitId)), responseId_(std::move(responseId)) {}

bool RewardedAd::CanShowAd() const { return !shown_ && !destroyed_; }

// The task holds a weak pointer, so a pending failure neither keeps the ad alive nor reaches one
// that is gone. The ad must be owned by a shared_ptr, or the lock finds nothing.
void RewardedAd::Fail(const std::string& message) {
  std::weak_ptr<RewardedAd> weak = weak_from_this();
  MainThread::Post([weak, message] {
    auto ad = weak.lock();
    if (ad && !ad->destroyed_ && ad->OnAdFullScreenContentFailed) ad->OnAdFullScreenContentFailed(AdError{message});
  });
}

void RewardedAd::Show(std::function<void(const AdReward&)> onUserEarnedReward) {
  if (!CanShowAd()) {
    Fail(destroyed_ ? "The ad was destroyed." : "The ad has already been shown.");
    return;
  }
  // Set before the checks below, so a missing presenter, a drawn failure or a busy view also uses
  // the ad up, and another try needs a new load.
  shown_ = true;
  AdService& service = AdService::Shared();
  if (!service.presenter_) {
    Fail("There is no full-screen view to show the ad in.");
    return;
  }
  if (service.DrawFailure()) {
    Fail("The ad failed to open.");
    return;
  }
  std::weak_ptr<RewardedAd> weak = weak_from_this();
  VideoPlayback playback;
  playback.seconds = service.settings_.videoSeconds;
  // Runs directly inside the presenter's call, not through the queue. It does nothing once closed_
  // is set, so the presenter must report completion before closing for the reward to be paid.
  playback.Completed = [weak, reward = std::move(onUserEarnedReward)] {
    auto ad = weak.lock();
    if (!ad || ad->destroyed_ || ad->closed_) return;
    if (reward) reward(AdReward{"coins", 10});
  };
  playback.Closed = [weak] {
    auto ad = weak.lock();
    if (!ad || ad->destroyed_ || ad->closed_) return;
    ad->closed_ = true;
    if (ad->OnAdFullScreenContentClosed) ad->OnAdFullScreenContentClosed();
  };
  if (!service.presenter_(playback)) Fail("The full-screen view is busy.");
}

void RewardedAd::Destroy() {
  destroyed_ = true;
  OnAdFullScreenContentClosed = nullptr;
  OnAdFullScreenContentFailed = nullptr;
}

std::string RewardedAd::GetResponseInfo() const {
  return "{ ResponseId: " + responseId_ + ", AdUnit: " + adUnitId_ + ", Adapter: local }";
}

// AdService.

AdService& AdService::Shared() {
  static AdService service;
  return service;
}

void AdService::Configure(const AdSettings& settings) {
  settings_ = settings;
  random_.seed(settings.seed);
}

bool AdService::DrawFailure() {
  switch (settings_.fill) {
    case AdSettings::Fill::Off:
      return true;
    case AdSettings::Fill::Always:
      return false;
    case AdSettings::Fill::FailureRate:
      // The draw lies in [0, 1), so rate 0 never fails and rate 1 always does; at 0.25 a draw of
      // 0.2 fails and 0.3 passes.
      return std::uniform_real_distribution<double>(0, 1)(random_) < settings_.failureRate;
  }
  return false;
}

void AdService::Initialize(std::function<void()> onComplete) {
  // The flag changes when the posted task runs, so a load requested straight after Initialize
  // still gets the "not initialised" error.
  MainThread::Post([this, onComplete = std::move(onComplete)] {
    initialized_ = true;
    if (onComplete) onComplete();
  });
}

void AdService::LoadRewarded(const std::string& adUnitId, RewardedAdLoaded done) {
  // The outcome is settled now and only its delivery waits. DrawFailure comes last, so a refused
  // request uses up no random draw and a seeded run stays repeatable.
  std::optional<AdError> error;
  if (!initialized_)
    error = AdError{"The ad service is not initialised."};
  else if (adUnitId.empty())
    error = AdError{"No ad unit id."};
  else if (DrawFailure())
    error = AdError{"No fill."};
  std::shared_ptr<RewardedAd> ad;
  if (!error) ad = std::make_shared<RewardedAd>(adUnitId, "local-" + std::to_string(++loads_));
  MainThread::Post(
      [ad, error, done = std::move(done)] {
        if (done) done(ad, error);
      },
      settings_.loadSeconds);
}

void AdService::Reset() {
  settings_ = AdSettings{};
  random_.seed(settings_.seed);
  presenter_ = nullptr;
  initialized_ = false;
  loads_ = 0;
}

}  // namespace platform
