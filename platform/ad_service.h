#pragma once
// The ad service: a local rewarded-video service of our own. It "loads" a
// video after a short delay, and shows it through a presenter that the game
// installs (a full-screen view with a countdown and a close control). Fill
// and failures are settings, so that every path can be seen: no fill, every
// load filled, or a rate at which loads and presentations fail.
// Completions arrive through the main-thread queue. Not thread-safe: the
// main thread owns it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace platform {

struct AdError {
  std::string message;
};

// What the viewer earned, as the service reports it.
struct AdReward {
  std::string type;
  double amount = 0;
};

struct AdSettings {
  enum class Fill { Off, Always, FailureRate };
  Fill fill = Fill::Always;
  // With Fill::FailureRate: the chance (0 to 1) that a load finds no video,
  // and again that a loaded video fails to open.
  double failureRate = 0;
  double loadSeconds = 1.0;   // from the load request to its answer
  double videoSeconds = 5.0;  // the video's length
  std::uint32_t seed = 1;     // of the failure draws, so runs repeat

  // "off", "always", or a failure rate such as "0.25"; nullopt and a
  // message in `error` otherwise.
  [[nodiscard]] static std::optional<AdSettings> Parse(std::string_view text, std::string* error = nullptr);
};

// One full-screen playback handed to the presenter. The presenter calls
// `Completed` when the video has played to its end (the reward is earned)
// and `Closed` when the viewer closes the view; calls after the first
// `Closed` are ignored.
struct VideoPlayback {
  double seconds = 0;
  std::function<void()> Completed;
  std::function<void()> Closed;
};
// Shows the playback full screen; false when it cannot be shown now.
using VideoPresenter = std::function<bool(const VideoPlayback&)>;

class RewardedAd : public std::enable_shared_from_this<RewardedAd> {
 public:
  RewardedAd(std::string adUnitId, std::string responseId);

  // Loaded, not yet shown and not destroyed.
  bool CanShowAd() const;
  // Plays the video; `onUserEarnedReward` runs when it has played to the
  // end. A video plays once.
  void Show(std::function<void(const AdReward&)> onUserEarnedReward);
  void Destroy();

  // The full-screen presentation was closed, or could not be opened.
  std::function<void()> OnAdFullScreenContentClosed;
  std::function<void(const AdError&)> OnAdFullScreenContentFailed;

  std::string GetResponseInfo() const;
  const std::string& adUnitId() const { return adUnitId_; }

 private:
  void Fail(const std::string& message);

  std::string adUnitId_;
  std::string responseId_;
  bool shown_ = false;
  bool destroyed_ = false;
  bool closed_ = false;
};

using RewardedAdLoaded = std::function<void(std::shared_ptr<RewardedAd> ad, std::optional<AdError> error)>;

class AdService {
 public:
  static AdService& Shared();

  void Configure(const AdSettings& settings);
  const AdSettings& settings() const { return settings_; }
  void SetPresenter(VideoPresenter presenter) { presenter_ = std::move(presenter); }

  // Answers once, in a later frame.
  void Initialize(std::function<void()> onComplete);
  bool initialized() const { return initialized_; }
  // Answers after settings().loadSeconds with a video, or without one and an
  // error (no fill, no ad unit, not initialised).
  void LoadRewarded(const std::string& adUnitId, RewardedAdLoaded done);

  // Back to a fresh, unconfigured service (between tests).
  void Reset();

 private:
  friend class RewardedAd;
  bool DrawFailure();

  AdSettings settings_;
  VideoPresenter presenter_;
  std::mt19937 random_{1};
  bool initialized_ = false;
  int loads_ = 0;
};

}  // namespace platform
