#pragma once
// Pieces shared by the two scene builders.
#include "engine/game_object.h"
#include "engine/scene.h"

namespace engine {
class Image;
}

namespace game {

class RewardedVideoView;

struct SplashPicture {
  engine::GameObject* root = nullptr;
  engine::Image* logo = nullptr;
  engine::Image* fill = nullptr;
};

void BuildSplashScene(engine::Scene& scene);
void BuildLobbyScene(engine::Scene& scene);

namespace scenes {
// A root canvas with the 1080 x 1920 reference scaler (matching height).
engine::GameObject* MakeRootCanvas(const char* name, int sortingOrder);
// The rewarded video's full-screen view under the main canvas, above the
// windows and the busy indicator, below the splash overlay.
inline constexpr int REWARDED_VIDEO_SORTING_ORDER = 50;
RewardedVideoView* BuildRewardedVideo(engine::GameObject* canvas);
// The splash picture under `parent`: gradient "Background", "Logo",
// "ProgressBar" with "Fill", and the "LoadingText" label.
SplashPicture BuildSplashPicture(engine::GameObject* parent);
// The achievements window's rows and scroll bar in `list` (a scroll view
// with "Content"), and the achievement managers pointed at `window`.
void BuildAchievementsList(engine::GameObject* window, engine::GameObject* list);
// The lobby's achievements button: opens the window, keeps `marker`.
void BuildAchievementsButton(engine::GameObject* button, engine::GameObject* marker);
}  // namespace scenes

}  // namespace game
