#pragma once
// The start-up sequence: the splash scene's controller, the main scene's
// fade-out overlay that continues the splash picture, the preparation of
// the main scene's panels in its first frames, and the shader holder.
#include <memory>
#include <string>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "game/core/mono_singleton.h"
#include "game/core/screen_shape.h"

namespace engine {
class Image;
class CanvasGroup;
}  // namespace engine

namespace game {

class SplashScreenController : public engine::Behaviour {
 public:
  static constexpr double SIGN_IN_AND_PROGRESS_LIMIT = 5.0;  // seconds since the app started
  static constexpr double REWARD_VARIANT_LIMIT = 8.0;
  // The bar fills to half in the first seconds, then moves on steadily so
  // that the waits never look frozen, reaching its mark for the latest
  // moment the main scene can open; the overlay fills the rest.
  static constexpr double FIRST_FILL_SECONDS = 2.0;
  static constexpr float FIRST_FILL = 0.5f;
  static constexpr float FILL_AT_LIMIT = 0.9f;
  // The bar's fill at that time since the app started.
  static float FillAt(double secondsSinceStart);

  engine::Handle<engine::Image> progressBar;
  engine::Handle<engine::Image> Logo;
  std::string SceneName;
  std::shared_ptr<engine::AsyncOperation> asyncOperation;

  // The readiness queries of the waits. Each answers "not ready" while the
  // subsystem behind it (sign-in, progress sync, reward variant) is absent.
  static bool IsIdentityChecked();
  static bool IsProgressSynchronized();
  static bool IsRewardVariantDefined();

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  engine::Routine WaitAndActivate();
};

class SplashFadeOutController : public engine::Behaviour {
 public:
  engine::Handle<engine::Image> Logo;
  engine::Handle<engine::Image> progressBar;
  // The overlay's own opacity group; it fades with the logo so that the
  // splash background leaves together with it.
  engine::Handle<engine::CanvasGroup> Backdrop;

  void Awake() override;
  void Start() override;
  // The player's first press ends the overlay at once: nothing of the
  // splash stays over a window or a level the press opens.
  void Update() override;
};

class LoadScreansAtStart : public MonoSingleton<LoadScreansAtStart> {
 public:
  engine::Handle<engine::GameObject> CanvasMain;
  engine::Handle<engine::GameObject> PanelGamePlay;
  engine::Handle<engine::GameObject> LevelNumber;
  engine::Handle<engine::GameObject> DialogDownload;
  engine::Handle<engine::GameObject> DailyRewardScreen;
  engine::Handle<engine::GameObject> DailyRewardConfirmScreen;
  engine::Handle<engine::GameObject> DialogReceivedCoins;

  // Width / height at most 0.5: the tall-screen adjustments.
  static bool IsTallScreen(float aspect) { return aspect <= 0.5f; }

  void Awake() override;
  void Start() override;
  // The window took another shape: the tall-screen adjustments follow it.
  void Update() override;
  void OnDestroy() override;

 private:
  void ApplyScreenShape();
  // The game panel's first layout frames: it lies over the lobby then but
  // takes no touches, and a level opened meanwhile keeps it shown.
  bool _gamePanelOpened = false;
  engine::SubscriptionId _gamePanelOpenedSubscription = 0;
  ScreenShapeSeen _shapeSeen;
  // The scene's own layout, restored when the screen is no longer tall.
  bool _photosFitterEnabled = false;
  engine::Vec2 _levelNumberAnchorMin, _levelNumberPosition;
  float _canvasMatch = 1;
};

class ShadersHolder : public MonoSingleton<ShadersHolder> {
 public:
  // The interface shader of the skeletal animation player, kept so that it
  // stays part of the app.
  std::string SkeletonGraphicShader = "Spine/SkeletonGraphic";
  void Awake() override;
};

}  // namespace game
