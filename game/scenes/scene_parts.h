#pragma once
// Pieces shared by the two scene builders.
#include "engine/game_object.h"
#include "engine/scene.h"

namespace engine {
class Image;
}

namespace game {

class RewardedVideoView;
class DailyQuestManager;
class DaylyRewardsManager;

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
// The daily managers, made under the scene's managers object.
struct DailyManagers {
  DailyQuestManager* quest = nullptr;
  DaylyRewardsManager* rewards = nullptr;
};
DailyManagers BuildDailyManagers(engine::GameObject* managers);
// The daily screen's quest box and chest row in the window's `card`.
void BuildDailyScreen(const DailyManagers& daily, engine::GameObject* window, engine::GameObject* card);
// The opened-chest dialog's chest, reward and collect control.
void BuildChestDialog(const DailyManagers& daily, engine::GameObject* window, engine::GameObject* card);
// The dialog's collect control (also its close control).
void CollectChestReward();
// The lobby's daily button: opens the daily screen; its marker and countdown.
void BuildDailyLobbyButton(const DailyManagers& daily, engine::GameObject* button, engine::GameObject* marker,
                           engine::GameObject* countdown);
// The rankings window's switches, own line, rows and paging in `card` and
// `list` (a scroll view with "Content"), and the ranking managers.
void BuildRankingsWindow(engine::GameObject* window, engine::GameObject* card, engine::GameObject* list);
// The lobby's rankings button: asks for the ranking and opens the window.
void BuildRankingsButton(engine::GameObject* button);
}  // namespace scenes

}  // namespace game
