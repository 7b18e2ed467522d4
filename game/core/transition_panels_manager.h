#pragma once
// The one place that switches between the lobby and the game panel and
// opens and closes every window, with short fades and slides over a dimmed,
// touch-blocking backdrop. Also the back key, Enter for the main button of
// the window in front (WindowMainButton), the rating window and the start
// of a level when the app was opened from the daily reminder.
//
// Window kinds by tag: "Dialog" opens over the open window (which stays
// visible and is the current window again once the dialog closes); "Alert" also closes on a tap outside it; anything
// else is an ordinary window that first closes the open one.
#include "engine/component.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/tween.h"
#include "game/core/mono_singleton.h"

namespace engine {
class Button;
}

namespace game {

// Marks a window's main button: Enter presses it while its window is the
// one in front, as a tap would.
class WindowMainButton : public engine::Behaviour {};
// Marks the button the back key presses instead of closing the window
// outright, for windows whose closing has to run their own action.
class WindowBackButton : public engine::Behaviour {};

class TransitionPanelsManager : public MonoSingleton<TransitionPanelsManager> {
 public:
  static constexpr const char* DIALOG_TAG = "Dialog";
  static constexpr const char* ALERT_TAG = "Alert";
  static constexpr const char* ACTIVE_STAR_SPRITE = "Sprites/Settings/active-star";
  static constexpr const char* NON_ACTIVE_STAR_SPRITE = "Sprites/Settings/non-active-star";
  static constexpr int BACKDROP_SORTING_ORDER = 3;

  // Scene references.
  engine::Handle<engine::GameObject> PanelGamePlay;    // group opacity, rectangle
  engine::Handle<engine::GameObject> Lobby;            // group opacity
  engine::Handle<engine::GameObject> LockWindowImage;  // dimming backdrop with its own canvas
  engine::Handle<engine::GameObject> LockScreenTutorial;
  engine::Handle<engine::GameObject> LockWindowUpper;
  engine::Handle<engine::Button> BackButton;
  engine::Handle<engine::GameObject> WinScreen;
  engine::Handle<engine::GameObject> HintScreen;
  engine::Handle<engine::GameObject> Settings;
  engine::Handle<engine::GameObject> AlertDialog;
  engine::Handle<engine::GameObject> AlertDialogServerProblem;
  engine::Handle<engine::GameObject> NotEnoughSpaceProblem;
  engine::Handle<engine::GameObject> RateUsStars;
  engine::Handle<engine::GameObject> DownloadInBackroundInfoWindow;
  engine::Handle<engine::GameObject> LightDecoration;
  engine::Color BlackColorLockScreen{0, 0, 0, 0.6f};

  // State.
  float _fadeTime = 0.16f;
  float _translateWindowTime = 0.3f;
  float _lockScreenBlackAlpha = 0;
  float _screenWidth = 0;
  bool WindowIsOpen = false;
  engine::Handle<engine::GameObject> _currentWindow;
  // The window a dialog was opened over; none when it opened over no window.
  engine::Handle<engine::GameObject> _windowUnderDialog;
  engine::TweenPtr hidingLockingScreenAnimation;
  static inline bool IsHidingWindow = false;

  // Panels.
  // Raised when a level shows the game panel.
  static inline engine::Event<> GamePanelOpened;
  void StartGame(bool isDaylyQuest);
  void StartGameImmediately();
  void CloseGame();
  void CloseGameOnServerProgressReceived();
  engine::TweenPtr HideGamePanel();
  engine::TweenPtr ShowGamePanel();

  // Windows.
  void ShowWinScreen();
  engine::TweenPtr HideWinScreen();
  void ShowWindow(engine::GameObject* window);
  void ShowWindowTranslate(engine::GameObject* window);
  void ShowWindowWithCheckingConnection(engine::GameObject* window);
  void HideWindow(engine::GameObject* window);
  void HideAlertByTap();
  void ShowAlertDialog();
  void ShowServerProblem();
  void ShowNoSpace();
  void ShowRateUsStars();
  void HideRateUsStars();
  void OnStarClick(int index);
  void ShowDownloadInBackgroundInfoWindow();
  void HideDownloadInBackgroundInfoWindow();

  // A window counts as open for the back key while it is the current one
  // and still shown (also during its fade-out).
  bool IsCurrentWindowShown() const;

  void Awake() override;
  void Start() override;
  void Update() override;
  // Replaces the singleton clean-up: unsubscribes, leaves s_IsDestroyed.
  void OnDestroy() override;

  static void ResetStatics() {
    IsHidingWindow = false;
    GamePanelOpened.Clear();
  }

 private:
  void OpenWindow(engine::GameObject* window, bool translate);
  void ResetWindow(engine::GameObject* window);
  engine::TweenPtr FadeBackdrop(engine::Color to, double duration, engine::Ease ease);
  void SetBackdropColor(engine::Color c);
  engine::Color BackdropColor() const;
  void OnAppLaunchedFromNotification();
  void HandleBack();
  void PressMainButton();
  // Presses the current window's back button; false when it has none.
  bool PressBackButton();

  engine::SubscriptionId _notificationSubscription = 0;
};

}  // namespace game
