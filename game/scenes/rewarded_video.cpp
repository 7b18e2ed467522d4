// The rewarded video's full-screen view: a layer of its own above every
// window and the busy indicator, holding the animation (a spinning coin
// with sparkles around the logo), the countdown to the reward, the
// progress bar, the reward badge and the close control.
#include "engine/resources.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "game/ads/rewarded_video_view.h"
#include "game/scenes/scene_parts.h"
#include "game/scenes/ui_kit.h"

namespace game::scenes {

using engine::GameObject;
namespace color = kit::color;

RewardedVideoView* BuildRewardedVideo(GameObject* canvas) {
  GameObject* layer = kit::Stretch(kit::Node(canvas, "RewardedVideo"));
  kit::OwnCanvas(layer, REWARDED_VIDEO_SORTING_ORDER);
  auto* view = layer->AddComponent<RewardedVideoView>();

  GameObject* video = kit::Stretch(kit::Node(layer, "Video"));
  // Opaque and touch-blocking: the game underneath waits.
  kit::Gradient(kit::Fill(video, engine::Color::Rgb(0x0E1A3A)), engine::Color::Rgb(0x0E1A3A),
                engine::Color::Rgb(0x1F5F8B));
  GameObject* glow = kit::Place(kit::Node(video, "Glow"), {0.5f, 0.5f}, {0, 150}, {900, 900});
  kit::Fill(glow, {1, 0.85f, 0.3f, 0.10f}, 450)->raycastTarget = false;

  for (int i = 0; i < 6; ++i) {
    GameObject* sparkle = kit::Place(kit::Node(video, "Sparkle" + std::to_string(i)), {0.5f, 0.5f}, {0, 150}, {70, 70});
    kit::Sprite(sparkle, "Sprites/UI/star", color::Gold)->raycastTarget = false;
    view->Sparkles.push_back(sparkle);
  }
  GameObject* coin = kit::Place(kit::Node(video, "Coin"), {0.5f, 0.5f}, {0, 150}, {420, 420});
  kit::Sprite(coin, "Sprites/UI/coin")->raycastTarget = false;
  view->Coin = coin;

  GameObject* logo = kit::Place(kit::Node(video, "Logo"), {0.5f, 1}, {0, -330}, {700, 246});
  kit::Sprite(logo, "Sprites/UI/logo")->raycastTarget = false;

  // The prize: faint while the video plays, bright once it is earned.
  GameObject* badge = kit::Place(kit::Node(video, "RewardBadge"), {0.5f, 0.5f}, {0, -440}, {400, 140});
  kit::Fill(badge, color::Orange, 70)->raycastTarget = false;
  kit::PlainLabel(kit::Stretch(kit::Node(badge, "Text"), 30, 150, 0, 0), "+10", 76, true, color::White);
  GameObject* badgeCoin = kit::Place(kit::Node(badge, "CoinIcon"), {1, 0.5f}, {-80, 0}, {104, 104});
  kit::Sprite(badgeCoin, "Sprites/UI/coin")->raycastTarget = false;
  view->RewardBadge = badge->AddComponent<engine::CanvasGroup>();

  // The countdown to the reward, top left; a check once it is earned.
  GameObject* countdown = kit::Place(kit::Node(video, "Countdown"), {0, 1}, {110, -110}, {120, 120});
  auto* ring = kit::Fill(countdown, {0, 0, 0, 0.35f}, 60);
  ring->outlineWidth = 6;
  ring->outlineColor = {1, 1, 1, 0.85f};
  view->CountdownText = kit::PlainLabel(kit::Stretch(kit::Node(countdown, "Text")), "5", 56, true, color::White);
  GameObject* done = kit::Place(kit::Node(countdown, "Done"), {0.5f, 0.5f}, {0, 0}, {72, 72});
  kit::Sprite(done, "Sprites/UI/check", color::White)->raycastTarget = false;
  done->SetActive(false);
  view->CountdownDone = done;

  // The close control, top right; closing before the end earns nothing.
  kit::RoundButton(video, "CloseButton", "close", {1, 1}, {-110, -110}, 120, {1, 1, 1, 0.22f},
                   [view = engine::Handle<RewardedVideoView>(view)] {
                     if (view) view->Close();
                   });

  // The video's progress along the bottom edge.
  GameObject* bar = kit::Band(kit::Node(video, "ProgressBar"), 0, 16);
  kit::Fill(bar, {1, 1, 1, 0.2f})->raycastTarget = false;
  GameObject* fill = kit::Stretch(kit::Node(bar, "Fill"));
  auto* fillImage = kit::Fill(fill, color::Orange);
  fillImage->type = engine::ImageType::Filled;
  fillImage->fillMethod = engine::FillMethod::Horizontal;
  fillImage->fillOrigin = engine::OriginHorizontal::Left;
  fillImage->fillAmount = 0;
  fillImage->raycastTarget = false;
  view->ProgressFill = fillImage;

  view->Video = video;
  view->StartSound = engine::Resources::LoadAudioClip("Sounds/WinSound");
  view->EndSound = engine::Resources::LoadAudioClip("Sounds/CoinsSound");
  video->SetActive(false);
  return view;
}

}  // namespace game::scenes
