// The rewarded video: the free-coins button follows the loaded video, a
// watched video pays 10 coins, one closed early pays nothing, offline the
// alert shows and the video stays, and a failed presentation loads the next.
// The tests ask for the loads themselves (the sign-in that starts them at
// run time is not part of these tests).
#include "engine/ui/canvas.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/ads/ads_manager.h"
#include "game/ads/rewarded_video_view.h"
#include "platform/main_thread.h"
#include "test_reporting_fixture.h"

namespace game {
namespace {

// Follows a rewarded video from the load through the countdown to the payout, with frames standing
// in for waiting. SetUp forces the network on, opens the lobby for a player with 100 coins and
// initialises the ad service; a test then asks AdsManager for a video and taps the free-coins
// button. Closing the video or failing to present it makes AdsManager ask for the next one. Event
// counters, log lines and the analytics file show how far each run came.
constexpr const char* kButton = "Canvas/Lobby/Buttons/FreeCoinsButton";
constexpr const char* kVideo = "Canvas/RewardedVideo/Video";

class RewardedVideoTest : public testing::ReportingTest {
 protected:
  void SetUp() override {
    ReportingTest::SetUp();
    if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
    // Without a network the tap would open the alert instead of the video.
    platform::Device::SetNetworkOverride(true);
    ids_ = {AdsManager::RewardedStarted.Subscribe([this] { ++started; }),
            AdsManager::RewardedWatched.Subscribe([this] { ++watched; })};
    // Level 5 comes back as the "level_id" in the analytics event of a watched video.
    ReturningPlayer(5, 100);
    OpenLobby();
    platform::AdService::Shared().Initialize({});
    Frame();
  }
  void TearDown() override {
    // The indexes follow the order of the subscriptions in SetUp: 0 is RewardedStarted, 1 is
    // RewardedWatched. After a skipped SetUp both ids are still 0.
    AdsManager::RewardedStarted.Unsubscribe(ids_[0]);
    AdsManager::RewardedWatched.Unsubscribe(ids_[1]);
    ReportingTest::TearDown();
  }
  static AdsManager* Ads() { return AdsManager::Existing(); }
  static engine::Button* Button() { return Find(kButton)->GetComponent<engine::Button>(); }
  static engine::Color CaptionColor() { return Find(kButton)->Find("Caption")->GetComponent<engine::Text>()->color; }
  // Asks for a video and waits for it.
  void LoadVideo() {
    Ads()->LoadRewardedAd();
    // A load takes about a second: the button test finds it unfinished after 1 frame and done
    // after 60 more.
    Frames(61);
    ASSERT_TRUE(Ads()->RewardedVideoCanBeShown());
  }
  int Coins() { return Players()->GetCoinsAmount(); }

  int started = 0, watched = 0;
  std::array<engine::SubscriptionId, 2> ids_{};
};

TEST_F(RewardedVideoTest, TheButtonIsUsableOnlyWhileAVideoIsReady) {
  EXPECT_FALSE(Button()->interactable) << "no video before the first load";
  Frames(200);  // the splash overlay has faded
  Shot("lobby-free-coins-off.png");
  Ads()->LoadRewardedAd();
  Frame();
  EXPECT_FALSE(Button()->interactable);
  // The caption changes colour together with the button, and both must be back to normal once the
  // video is ready.
  EXPECT_EQ(CaptionColor(), Find(kButton)->GetComponent<RewardedVideoButton>()->disabledTextColor);
  EXPECT_EQ(CountLogs("Loading the rewarded ad."), 1u);
  Frames(60);
  EXPECT_TRUE(Button()->interactable);
  EXPECT_EQ(CaptionColor(), (engine::Color{1, 1, 1, 1}));
  EXPECT_EQ(CountLogs("Rewarded ad loaded with response : "), 1u);
  Shot("lobby-free-coins-ready.png");

  // A button made while a video is loaded starts usable, one made while
  // the next is loading starts disabled.
  auto made = [] {
    // Wired while inactive, as a scene holds it; created on activation.
    auto* g = engine::GameObject::Create("AnotherFreeCoins");
    g->SetActive(false);
    auto* b = g->AddComponent<engine::Button>();
    g->AddComponent<RewardedVideoButton>()->FreeCoinsButton = b;
    g->SetActive(true);
    return b;
  };
  EXPECT_TRUE(made()->interactable);
  // Asking for another load gives up the ready state at once, with no frame in between, so the
  // next button made starts disabled.
  Ads()->LoadRewardedAd();
  EXPECT_FALSE(made()->interactable);
}

TEST_F(RewardedVideoTest, AWatchedVideoPaysTenCoinsAndTheNextOneLoadsAfterTheClose) {
  LoadVideo();
  const int before = Coins();
  Tap(Find(kButton));
  EXPECT_TRUE(Active(kVideo));
  EXPECT_EQ(started, 1);
  EXPECT_EQ(Find(kVideo)->Find("Countdown/Text")->GetComponent<engine::Text>()->text, "5");
  // 150 frames are 2.5 s of the 5 s countdown. The remaining 2.5 s show as "3", so the text rounds
  // up.
  Frames(150);
  EXPECT_EQ(Find(kVideo)->Find("Countdown/Text")->GetComponent<engine::Text>()->text, "3");
  Shot("rewarded-video.png");
  Frames(150);
  // The coins are paid when the countdown ends, while the video is still open, and not on closing
  // it.
  EXPECT_EQ(Coins(), before + 10);
  EXPECT_EQ(watched, 1);
  EXPECT_EQ(Find(kVideo)->Find("RewardBadge")->GetComponent<engine::CanvasGroup>()->alpha, 1.f);
  EXPECT_EQ(CountLogs("Rewarded ad rewarded the user. Type: coins, amount: 10."), 1u);
  Shot("rewarded-video-earned.png");

  Tap(Find(kVideo)->Find("CloseButton"));
  EXPECT_FALSE(Active(kVideo));
  // The watched video is used up, so the button stays off until the load started by the close has
  // finished.
  EXPECT_FALSE(Button()->interactable);
  Frames(61);
  EXPECT_TRUE(Button()->interactable) << "the next video has loaded";
  // Compared again after the close, which must not pay a second time.
  EXPECT_EQ(Coins(), before + 10);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(watched, 1);
  EXPECT_EQ(StoredInt("current_coins_amount"), before + 10) << "stored at once";
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"KVR_REWARDED_SHOW", "KVR_REWARDED"}));
  // The parameters are an array of pairs, so their order is part of the comparison, and numbers
  // are written as strings.
  EXPECT_EQ(Events()[1]["parameters"].dump(), R"([["level_id","5"],["kvr_rewarded_type","coins_shop"],["days","0"]])");
}

TEST_F(RewardedVideoTest, AVideoClosedEarlyPaysNothing) {
  LoadVideo();
  const int before = Coins();
  Tap(Find(kButton));
  // Two of the five seconds, so the close comes before the reward is earned.
  Frames(120);
  Tap(Find(kVideo)->Find("CloseButton"));
  // Longer than the three seconds left, so a countdown still running behind the closed video would
  // have paid by now. It also gives the next load time to finish.
  Frames(240);
  EXPECT_EQ(Coins(), before);
  EXPECT_EQ(watched, 0);
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(Ads()->RewardedVideoCanBeShown()) << "the next video loaded";
  // The show event is written even though no reward follows.
  EXPECT_EQ(EventNames(), std::vector<std::string>{"KVR_REWARDED_SHOW"});
}

TEST_F(RewardedVideoTest, OfflineShowsTheAlertAndLeavesTheVideo) {
  LoadVideo();
  // Switched off only after the load, so a ready video is waiting and the missing network alone
  // stops it.
  platform::Device::SetNetworkOverride(false);
  Tap(Find(kButton));
  Frames(30);
  EXPECT_TRUE(Active("Canvas/Windows/AlertDialog"));
  EXPECT_FALSE(Active(kVideo));
  EXPECT_TRUE(Ads()->RewardedVideoCanBeShown());
  EXPECT_EQ(started, 0);
  // Still the load from LoadVideo: the refused tap neither uses up the video nor asks for another.
  EXPECT_EQ(CountLogs("Loading the rewarded ad."), 1u);
}

TEST_F(RewardedVideoTest, AFailedPresentationPaysNothingAndLoadsTheNext) {
  LoadVideo();
  platform::AdSettings failing = platform::AdService::Shared().settings();
  failing.fill = platform::AdSettings::Fill::FailureRate;
  // A rate of 1 makes the failure certain. It is configured after LoadVideo because it applies to
  // loads as well, and the first video would never have become ready.
  failing.failureRate = 1;
  platform::AdService::Shared().Configure(failing);
  const int before = Coins();
  Tap(Find(kButton));
  Frames(2);
  EXPECT_FALSE(Active(kVideo));
  // The second request follows within two frames of the failed presentation, without a close by
  // the player.
  EXPECT_EQ(CountLogs("Loading the rewarded ad."), 2u);
  EXPECT_EQ(Coins(), before);
  Frames(61);
  EXPECT_FALSE(Ads()->RewardedVideoCanBeShown()) << "at a failure rate of 1 no load fills either";
  // One line only: within these frames the failed load is not tried again.
  EXPECT_EQ(CountLogs("Rewarded ad failed to load an ad with error : No fill."), 1u);
}

TEST_F(RewardedVideoTest, NoFillIsTriedAgainWithGrowingPausesAndATapOnTheGreyButtonSaysSo) {
  platform::AdSettings none = platform::AdService::Shared().settings();
  none.fill = platform::AdSettings::Fill::Off;
  platform::AdService::Shared().Configure(none);
  Frames(200);  // the splash overlay has faded
  const auto loads = [this] { return CountLogs("Loading the rewarded ad."); };
  Ads()->LoadRewardedAd();  // answered after 1 s: no video
  Frames(4 * 60);
  EXPECT_EQ(loads(), 1u);
  EXPECT_FALSE(Button()->interactable);

  // A tap on the grey button says for a moment that no video is ready.
  constexpr const char* kMessage = "Canvas/Lobby/NoVideoMessage";
  Tap(Find(kButton));
  Frame();
  ASSERT_TRUE(Active(kMessage));
  EXPECT_EQ(Find(kMessage)->Find("Text")->GetComponent<engine::Text>()->text, "No video available right now");
  Shot("lobby-free-coins-no-video.png");
  Frames(3 * 60);
  EXPECT_FALSE(Active(kMessage));
  EXPECT_EQ(started, 0);

  // Tried again 5 s after the failure (at 6 s), then 10 s after the next
  // one (at 17 s).
  Frames(4 * 60);  // 11 s in
  EXPECT_EQ(loads(), 2u);
  Frames(5 * 60);  // 16 s
  EXPECT_EQ(loads(), 2u);
  Frames(2 * 60);  // 18 s
  EXPECT_EQ(loads(), 3u);
  // Videos come back: the next try (20 s after the last failure) loads one.
  platform::AdSettings always = none;
  always.fill = platform::AdSettings::Fill::Always;
  platform::AdService::Shared().Configure(always);
  Frames(22 * 60);
  EXPECT_EQ(loads(), 4u);
  EXPECT_TRUE(Button()->interactable);
  EXPECT_FALSE(Active(kMessage));
}

}  // namespace
}  // namespace game
