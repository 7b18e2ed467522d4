/*
 * Takes the player from the splash scene to the lobby. The splash loads the next scene in the
 * background, holds back its activation through two timed waits and then lets it open. There an
 * overlay continues the progress bar from the same clock-based FillAt, fades out and destroys
 * itself, or goes at the first press. Meanwhile LoadScreansAtStart records the scene's layout,
 * adapts it to tall screens, and keeps the game panel from taking touches until its first layout
 * frames are over.
 */
#include "game/core/startup.h"

#include <algorithm>

#include "engine/debug.h"
#include "engine/input.h"
#include "engine/routine.h"
#include "engine/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "game/core/extensions.h"
#include "game/core/game_panel_layout_manager.h"
#include "game/core/panel_tweens.h"
#include "game/core/seams.h"
#include "game/core/transition_panels_manager.h"

namespace game {

namespace {
// Returns null when there is no image, so a caller that needs the tween's completion must handle
// that case itself.
engine::TweenPtr FadeImage(engine::Image* image, float alpha, double duration) {
  if (!image) return nullptr;
  return tweens::ColorTo(image->gameObject(), Extensions::WithAlpha(image->color, alpha), duration,
                         engine::Ease::OutQuad);
}
}  // namespace

// SplashScreenController.

bool SplashScreenController::IsIdentityChecked() { return seams::Ask(seams::IdentityChecked, false); }
bool SplashScreenController::IsProgressSynchronized() { return seams::Ask(seams::ProgressSynchronized, false); }
bool SplashScreenController::IsRewardVariantDefined() { return seams::Ask(seams::RewardVariantDefined, false); }

void SplashScreenController::Awake() {
  if (engine::Screen::aspect() > 0.5f) return;
  if (auto* scaler = gameObject()->GetComponentInParent<engine::CanvasScaler>()) scaler->matchWidthOrHeight = 0;
}

void SplashScreenController::Start() {
  engine::Time::SetTargetFrameRate(60);
  FadeImage(Logo.get(), 1, 2.0);
  asyncOperation = engine::SceneManager::LoadSceneAsync(SceneName);
  // Lets loading proceed during the waits without the scene opening; WaitAndActivate sets this
  // back to true.
  asyncOperation->allowSceneActivation = false;
  StartCoroutine(WaitAndActivate());
}

// At 1 s the eased half gives 0.5 * 0.75 = 0.375. At 5 s, half of the remaining 6 s has passed,
// giving 0.5 + 0.4 * 0.5 = 0.7. From 8 s on the bar stays at 0.9, and negative times count as 0.
float SplashScreenController::FillAt(double secondsSinceStart) {
  const double t = std::max(0.0, secondsSinceStart);
  if (t <= FIRST_FILL_SECONDS)
    return FIRST_FILL * engine::Evaluate(engine::Ease::OutQuad, static_cast<float>(t / FIRST_FILL_SECONDS));
  const double rest = std::min(1.0, (t - FIRST_FILL_SECONDS) / (REWARD_VARIANT_LIMIT - FIRST_FILL_SECONDS));
  return FIRST_FILL + (FILL_AT_LIMIT - FIRST_FILL) * static_cast<float>(rest);
}

void SplashScreenController::Update() {
  if (progressBar) progressBar->fillAmount = FillAt(engine::Time::realtimeSinceStartup());
}

engine::Routine SplashScreenController::WaitAndActivate() {
  // Both limits count from the app's start, not from the start of each wait. If this one runs out
  // at 5 s, the reward variant has about 3 s left before its limit of 8 s.
  co_await engine::WaitUntil([] {
    return (IsIdentityChecked() && IsProgressSynchronized()) ||
           engine::Time::realtimeSinceStartup() > SIGN_IN_AND_PROGRESS_LIMIT;
  });
  if (seams::InitSecondAnalytics) seams::InitSecondAnalytics();
  if (seams::StartRewardVariantFetch) seams::StartRewardVariantFetch();
  co_await engine::WaitUntil(
      [] { return IsRewardVariantDefined() || engine::Time::realtimeSinceStartup() > REWARD_VARIANT_LIMIT; });
  if (asyncOperation) asyncOperation->allowSceneActivation = true;
}

// SplashFadeOutController.

void SplashFadeOutController::Awake() {
  gameObject()->rectTransform().SetLocalPosition({0, 0});
  // The splash's bar goes on where it stood when the main scene opened.
  if (progressBar) progressBar->fillAmount = SplashScreenController::FillAt(engine::Time::realtimeSinceStartup());
  gameObject()->SetActive(true);
}

void SplashFadeOutController::Start() {
  // The fill takes 3 s, the same as the 1 s pause plus the 2 s fade below, so the bar is full
  // about when the overlay goes.
  if (progressBar) tweens::FillTo(progressBar->gameObject(), 1, 3.0, engine::Ease::OutQuad);
  StartCoroutine([](SplashFadeOutController* self) -> engine::Routine {
    co_await engine::WaitForSeconds(1);
    engine::Handle<engine::GameObject> overlay(self->gameObject());
    if (self->Backdrop) {
      // The tween outlives this coroutine, so its callbacks hold a handle copy and check it on
      // each call; a press can destroy the overlay in mid-fade.
      engine::Handle<engine::CanvasGroup> group = self->Backdrop;
      auto fade = engine::Tweens::To<float>(
          group.get(), [group] { return group ? group->alpha : 0.f; },
          [group](float a) {
            if (group) group->alpha = a;
          },
          0.f, 2.0);
      fade->SetEase(engine::Ease::OutQuad);
    }
    auto fade = FadeImage(self->Logo.get(), 0, 2.0);
    // Without a logo there is no completion to wait for, so the overlay is removed right here,
    // cutting the backdrop's fade short.
    if (!fade) {
      engine::Destroy(overlay.get());
      co_return;
    }
    fade->OnComplete([overlay] {
      if (overlay) engine::Destroy(overlay.get());
    });
  }(this));
}

void SplashFadeOutController::Update() {
  if (!engine::Input::anyPressThisFrame()) return;
  // Hiding comes first, so the overlay leaves the view whenever the destruction itself takes
  // effect.
  gameObject()->SetActive(false);
  engine::Destroy(gameObject());
}

// LoadScreansAtStart.

namespace {
engine::AspectRatioFitter* PhotosFitter(engine::GameObject* panel) {
  engine::GameObject* photos = panel ? panel->Find("PanelPhotos") : nullptr;
  return photos ? photos->GetComponent<engine::AspectRatioFitter>() : nullptr;
}
}  // namespace

void LoadScreansAtStart::Awake() {
  // The scene's own values must be read before ApplyScreenShape first overwrites them, since they
  // are what a later change to a wider window restores.
  if (auto* fitter = PhotosFitter(PanelGamePlay.get())) _photosFitterEnabled = fitter->enabled();
  if (LevelNumber) {
    _levelNumberAnchorMin = LevelNumber->rectTransform().anchorMin;
    _levelNumberPosition = LevelNumber->rectTransform().anchoredPosition;
  }
  if (auto* scaler = CanvasMain ? CanvasMain->GetComponent<engine::CanvasScaler>() : nullptr)
    _canvasMatch = scaler->matchWidthOrHeight;
  // The first call always reports a change, as the stored size starts at -1. Taking the size as
  // seen here keeps the first Update from applying the shape again.
  _shapeSeen.Changed();
  if (IsTallScreen(engine::Screen::aspect())) ApplyScreenShape();
  // Until the game panel's first layout is done, a press (from the very
  // first frame on) belongs to the lobby the player sees.
  auto* panelGroup = PanelGamePlay ? PanelGamePlay->GetComponent<engine::CanvasGroup>() : nullptr;
  if (panelGroup) panelGroup->blocksRaycasts = false;
  // The callback holds a plain this, so the subscription must not outlive the object. OnDestroy
  // ends it if the coroutine in Start has not got that far.
  _gamePanelOpenedSubscription =
      TransitionPanelsManager::GamePanelOpened.Subscribe([this] { _gamePanelOpened = true; });
}

void LoadScreansAtStart::Update() {
  if (_shapeSeen.Changed()) ApplyScreenShape();
}

void LoadScreansAtStart::ApplyScreenShape() {
  // A 9:21 window (about 0.43) is tall, a 9:16 one (0.5625) is not. Each setting below has a value
  // for both cases, so the method can be run again in either direction.
  const bool tall = IsTallScreen(engine::Screen::aspect());
  if (tall) engine::Debug::Log("Screens start loading");
  if (auto* fitter = PhotosFitter(PanelGamePlay.get())) fitter->SetEnabled(tall || _photosFitterEnabled);
  if (LevelNumber) {
    LevelNumber->rectTransform().anchorMin = tall ? engine::Vec2{0.5f, 0.78f} : _levelNumberAnchorMin;
    LevelNumber->rectTransform().anchoredPosition = tall ? engine::Vec2{0, 0} : _levelNumberPosition;
  }
  if (auto* scaler = CanvasMain ? CanvasMain->GetComponent<engine::CanvasScaler>() : nullptr)
    scaler->matchWidthOrHeight = tall ? 0.f : _canvasMatch;
}

void LoadScreansAtStart::OnDestroy() {
  TransitionPanelsManager::GamePanelOpened.Unsubscribe(_gamePanelOpenedSubscription);
  MonoSingleton::OnDestroy();
}

void LoadScreansAtStart::Start() {
  StartCoroutine([](LoadScreansAtStart* self) -> engine::Routine {
    // The layout group is switched off, on and off again with a frame between the steps, and stays
    // off afterwards. Touches and the panel's visibility are settled after that.
    auto* layout = GamePanelLayoutManager::Existing();
    co_await engine::NextFrame();
    if (layout) layout->EnablelayoutGroup(false);
    co_await engine::NextFrame();
    if (layout) layout->EnablelayoutGroup(true);
    co_await engine::NextFrame();
    if (layout) layout->EnablelayoutGroup(false);
    // The flag has done its duty once these frames are over: it is read a few lines below, with no
    // suspension in between that could miss an opening.
    TransitionPanelsManager::GamePanelOpened.Unsubscribe(self->_gamePanelOpenedSubscription);
    if (!self->PanelGamePlay) co_return;
    if (auto* group = self->PanelGamePlay->GetComponent<engine::CanvasGroup>()) group->blocksRaycasts = true;
    self->PanelGamePlay->rectTransform().SetLocalPosition({0, 0});
    if (!self->_gamePanelOpened) self->PanelGamePlay->SetActive(false);
  }(this));
  // These windows are active for one frame, then the coroutine below hides them. The confirm
  // screen is not opened here but is hidden along with them.
  for (auto* window : {DialogDownload.get(), DailyRewardScreen.get(), DialogReceivedCoins.get()})
    if (window) window->SetActive(true);
  StartCoroutine([](LoadScreansAtStart* self) -> engine::Routine {
    co_await engine::NextFrame();
    for (auto* window : {self->DailyRewardConfirmScreen.get(), self->DailyRewardScreen.get(),
                         self->DialogDownload.get(), self->DialogReceivedCoins.get()})
      if (window) window->SetActive(false);
  }(this));
}

// ShadersHolder.

void ShadersHolder::Awake() { engine::DontDestroyOnLoad(gameObject()); }

}  // namespace game
