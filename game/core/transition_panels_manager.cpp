/*
 * Switches between lobby and game panel and runs the windows, changing state at once while tweens
 * catch up on screen. ShowWindow and its variants lead to OpenWindow; HideWindow starts a
 * fade-out, and ResetWindow finishes it by parking the window and releasing IsHidingWindow. These
 * steps share WindowIsOpen, _currentWindow and _windowUnderDialog. The win screen can also leave
 * by HideWinScreen, which ends in ResetWindow too. Start has to run before a window closes,
 * because it reads the width and backdrop opacity that ResetWindow uses.
 */
#include "game/core/transition_panels_manager.h"

#include "engine/debug.h"
#include "engine/input.h"
#include "engine/resources.h"
#include "engine/routine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/core/extensions.h"
#include "game/core/indicator_handler.h"
#include "game/core/net_manager.h"
#include "game/core/panel_tweens.h"
#include "game/core/seams.h"
#include "game/core/settings_managers.h"
#include "platform/device.h"

namespace game {

using engine::Ease;
using engine::GameObject;

namespace {
// Runs during static initialisation and subscribes ResetStatics to the application's reset,
// because IsHidingWindow and the GamePanelOpened listeners are static and outlive an instance.
const bool kResetHook = [] {
  engine::Application::Get().onReset.Subscribe([] { TransitionPanelsManager::ResetStatics(); });
  return true;
}();

bool IsDialog(const GameObject* window) { return window && window->tag == TransitionPanelsManager::DIALOG_TAG; }
}  // namespace

// The callback captures this, so OnDestroy has to remove it; the id is kept for that, with 0
// meaning no subscription.
void TransitionPanelsManager::Awake() {
  _notificationSubscription = seams::AppLaunchedFromNotification.Subscribe([this] { OnAppLaunchedFromNotification(); });
}

void TransitionPanelsManager::OnDestroy() {
  if (_notificationSubscription) seams::AppLaunchedFromNotification.Unsubscribe(_notificationSubscription);
  _notificationSubscription = 0;
}

void TransitionPanelsManager::Start() {
  // Keeps the configured opacity, since HideWinScreen sets BlackColorLockScreen.a to 0 and
  // ResetWindow puts this value back.
  _lockScreenBlackAlpha = BlackColorLockScreen.a;
  if (PanelGamePlay) _screenWidth = PanelGamePlay->rectTransform().rect().width;
}

void TransitionPanelsManager::Update() {
  if (engine::Input::GetBackDown()) HandleBack();
  if (engine::Input::GetKeyDown(engine::Key::Enter)) PressMainButton();
}

// Backdrop.

engine::Color TransitionPanelsManager::BackdropColor() const {
  auto* image = LockWindowImage ? LockWindowImage->GetComponent<engine::Image>() : nullptr;
  return image ? image->color : engine::Color::Clear();
}

void TransitionPanelsManager::SetBackdropColor(engine::Color c) {
  if (auto* image = LockWindowImage ? LockWindowImage->GetComponent<engine::Image>() : nullptr) image->color = c;
}

engine::TweenPtr TransitionPanelsManager::FadeBackdrop(engine::Color to, double duration, Ease ease) {
  return tweens::ColorTo(LockWindowImage.get(), to, duration, ease);
}

// Windows.

bool TransitionPanelsManager::IsCurrentWindowShown() const { return _currentWindow && _currentWindow->activeSelf(); }

void TransitionPanelsManager::OpenWindow(GameObject* window, bool translate) {
  if (!window) return;
  // For an ordinary open window, HideWindow clears WindowIsOpen and starts fading the backdrop
  // out, so the lines below must come after it: they set the flag again and kill that fade.
  if (WindowIsOpen && _currentWindow && !IsDialog(window)) HideWindow(_currentWindow.get());
  // A dialog opened from another dialog leaves this field alone, so the window beneath the first
  // one is still remembered.
  if (IsDialog(window) && !IsDialog(_currentWindow.get())) _windowUnderDialog = WindowIsOpen ? _currentWindow : nullptr;
  _currentWindow = window;
  WindowIsOpen = true;
  if (IsDialog(window) && LockWindowUpper) LockWindowUpper->SetActive(true);
  if (LockWindowImage) LockWindowImage->SetActive(true);
  if (hidingLockingScreenAnimation) {
    hidingLockingScreenAnimation->Kill(false);
    hidingLockingScreenAnimation = nullptr;
  }
  const bool instant = HintScreen && window == HintScreen.get();
  FadeBackdrop(Extensions::WithAlpha(engine::Color::Black(), _lockScreenBlackAlpha), instant ? 0 : _fadeTime,
               Ease::OutQuad);
  window->SetActive(true);
  if (translate) {
    // ResetWindow parks a closed window at x -_screenWidth, so the slide brings it in from there.
    tweens::MoveLocalX(window, 0, _translateWindowTime, Ease::Linear);
  } else {
    tweens::SetAlpha(window, 0);
    window->rectTransform().SetLocalPosition({0, 0});
    tweens::FadeTo(window, 1, instant ? 0 : _translateWindowTime, Ease::Linear);
  }
}

void TransitionPanelsManager::ShowWindow(GameObject* window) { OpenWindow(window, false); }
void TransitionPanelsManager::ShowWindowTranslate(GameObject* window) { OpenWindow(window, true); }

void TransitionPanelsManager::ShowWindowWithCheckingConnection(GameObject* window) {
  if (NetManager::IsConnectionOK())
    ShowWindow(window);
  else
    ShowWindow(AlertDialog.get());
}

void TransitionPanelsManager::HideWindow(GameObject* window) {
  if (!window || !WindowIsOpen || IsHidingWindow) return;
  // A dialog over no window closes as an ordinary window would, taking the
  // backdrop with it.
  const bool dialog = IsDialog(window) && _windowUnderDialog;
  // Closing a dialog over a window makes that window current at once and leaves WindowIsOpen true.
  // Otherwise _currentWindow keeps pointing to the closing window, so IsCurrentWindowShown stays
  // true until ResetWindow switches it off.
  if (!dialog)
    WindowIsOpen = false;
  else
    _currentWindow = _windowUnderDialog;
  IsHidingWindow = true;
  engine::Handle<GameObject> h(window);
  auto fade = tweens::FadeTo(window, 0, _fadeTime, Ease::Linear);
  // The window may be gone when the fade ends. The flag must drop even then, or HideWindow would
  // refuse each later call.
  fade->OnComplete([this, h] {
    if (h)
      ResetWindow(h.get());
    else
      IsHidingWindow = false;
  });
  // Kept so that OpenWindow can stop it if another window opens before it ends.
  if (!dialog) hidingLockingScreenAnimation = FadeBackdrop(engine::Color::Clear(), _translateWindowTime, Ease::OutQuad);
}

void TransitionPanelsManager::ResetWindow(GameObject* window) {
  window->SetActive(false);
  window->rectTransform().SetLocalPosition({-_screenWidth, 0});
  if (IsDialog(window) && LockWindowUpper) LockWindowUpper->SetActive(false);
  // Skipped for a dialog that closed over an open window, which still needs the backdrop. The
  // inner test of WindowIsOpen covers an ordinary window replaced by another during its fade: the
  // backdrop then stays active.
  if (!IsDialog(window) || !WindowIsOpen) {
    if (!WindowIsOpen && LockWindowImage) LockWindowImage->SetActive(false);
    BlackColorLockScreen.a = _lockScreenBlackAlpha;
    if (auto* canvas = LockWindowImage ? LockWindowImage->GetComponent<engine::Canvas>() : nullptr)
      canvas->sortingOrder = BACKDROP_SORTING_ORDER;
  }
  IsHidingWindow = false;
}

void TransitionPanelsManager::ShowWinScreen() {
  if (LightDecoration) LightDecoration->SetActive(true);
  ShowWindowTranslate(WinScreen.get());
}

engine::TweenPtr TransitionPanelsManager::HideWinScreen() {
  // Does not pass through HideWindow, so IsHidingWindow is not set; WindowIsOpen falls at once and
  // ResetWindow follows after the wait.
  WindowIsOpen = false;
  BlackColorLockScreen.a = 0;
  FadeBackdrop(BlackColorLockScreen, 0.3, Ease::OutQuad);
  // The manager is passed as a parameter because parameters are copied into the coroutine frame,
  // while captures would die with the temporary lambda at the end of this statement.
  StartCoroutine([](TransitionPanelsManager* self) -> engine::Routine {
    co_await engine::WaitForSeconds(self->_translateWindowTime);
    if (self->LightDecoration) self->LightDecoration->SetActive(false);
    if (self->WinScreen) self->ResetWindow(self->WinScreen.get());
  }(this));
  // Ends 10 percent beyond the panel width, x 1100 for a width of 1000, on the side opposite the
  // parking place.
  return tweens::MoveLocalX(WinScreen.get(), 1.1f * _screenWidth, 0.3, Ease::OutQuad);
}

void TransitionPanelsManager::HideAlertByTap() {
  if (_currentWindow && _currentWindow->tag == ALERT_TAG) HideWindow(_currentWindow.get());
}

void TransitionPanelsManager::ShowAlertDialog() {
  engine::Debug::Log("[ShowAlertDialog");
  ShowWindow(AlertDialog.get());
}

void TransitionPanelsManager::ShowServerProblem() {
  if (auto* indicator = IndicatorHandler::Instance()) indicator->StopIndicator();
  ShowWindow(AlertDialogServerProblem.get());
}

void TransitionPanelsManager::ShowNoSpace() {
  if (auto* indicator = IndicatorHandler::Instance()) indicator->StopIndicator();
  ShowWindow(NotEnoughSpaceProblem.get());
}

void TransitionPanelsManager::ShowDownloadInBackgroundInfoWindow() { ShowWindow(DownloadInBackroundInfoWindow.get()); }

void TransitionPanelsManager::HideDownloadInBackgroundInfoWindow() {
  // Without the comparison, a late call could clear WindowIsOpen while another window is open.
  if (DownloadInBackroundInfoWindow && _currentWindow == DownloadInBackroundInfoWindow)
    HideWindow(DownloadInBackroundInfoWindow.get());
}

// Rating window.

namespace {
// Looks for "Stars" under the window's first child and returns its images in child order, which
// OnStarClick relies on; without that holder the list is empty.
std::vector<engine::Image*> StarImages(GameObject* window) {
  std::vector<engine::Image*> stars;
  GameObject* first = window ? window->GetChild(0) : nullptr;
  GameObject* holder = first ? first->Find("Stars") : nullptr;
  if (!holder) return stars;
  for (auto& child : holder->children())
    if (auto* image = child->GetComponent<engine::Image>()) stars.push_back(image);
  return stars;
}
}  // namespace

void TransitionPanelsManager::ShowRateUsStars() {
  ShowWindow(RateUsStars.get());
  auto sprite = engine::Resources::LoadSprite(NON_ACTIVE_STAR_SPRITE);
  for (auto* star : StarImages(RateUsStars.get())) star->sprite = sprite;
}

void TransitionPanelsManager::HideRateUsStars() {
  if (RateUsStars && _currentWindow == RateUsStars) HideWindow(RateUsStars.get());
}

void TransitionPanelsManager::OnStarClick(int index) {
  auto sprite = engine::Resources::LoadSprite(ACTIVE_STAR_SPRITE);
  auto stars = StarImages(RateUsStars.get());
  // index is a count, not a position: 3 lights stars 0, 1 and 2, and a count above the number of
  // stars stops at the last.
  for (int i = 0; i < index && i < static_cast<int>(stars.size()); ++i) stars[static_cast<size_t>(i)]->sprite = sprite;
  HideWindow(RateUsStars.get());
  StartCoroutine([]() -> engine::Routine {
    co_await engine::WaitForSeconds(0.4);
    if (auto* settings = SettingsManagers::Instance()) settings->OnRateClick();
  }());
}

// Panels.

void TransitionPanelsManager::StartGame(bool isDaylyQuest) {
  if (!isDaylyQuest && !seams::Ask(seams::CheckImagesAndShowDownloadNeed, true)) return;
  // Blocks touches while the panels cross-fade; the end of the lobby's fade takes it away.
  if (LockWindowImage) LockWindowImage->SetActive(true);
  if (seams::SetCurrentLevelData) seams::SetCurrentLevelData(isDaylyQuest);
  GamePanelOpened.Invoke();
  if (PanelGamePlay) {
    PanelGamePlay->SetActive(true);
    tweens::SetAlpha(PanelGamePlay.get(), 0);
    tweens::FadeTo(PanelGamePlay.get(), 1, _fadeTime, Ease::Linear);
  }
  if (Lobby) {
    auto fade = tweens::FadeTo(Lobby.get(), 0, _fadeTime, Ease::Linear);
    fade->OnComplete([this] {
      if (Lobby) Lobby->SetActive(false);
      if (LockWindowImage) LockWindowImage->SetActive(false);
    });
  }
}

void TransitionPanelsManager::StartGameImmediately() {
  // Makes no image check of its own; OnAppLaunchedFromNotification does that before it gets here.
  if (seams::SetCurrentLevelData) seams::SetCurrentLevelData(false);
  GamePanelOpened.Invoke();
  if (PanelGamePlay) PanelGamePlay->SetActive(true);
  if (Lobby) Lobby->SetActive(false);
  // CloseGame leaves the panel at opacity 0, so it has to be restored here, where no fade does it.
  tweens::SetAlpha(PanelGamePlay.get(), 1);
}

void TransitionPanelsManager::CloseGame() {
  if (Lobby) Lobby->SetActive(true);
  if (PanelGamePlay) {
    tweens::FadeTo(PanelGamePlay.get(), 0, _fadeTime, Ease::Linear)->OnComplete([this] {
      if (PanelGamePlay) PanelGamePlay->SetActive(false);
    });
  }
  // Starts halfway through the panel's fade-out: with a _fadeTime of 0.16 the lobby fades in from
  // 0.08 to 0.24 seconds.
  if (Lobby) tweens::FadeTo(Lobby.get(), 1, _fadeTime, Ease::Linear)->SetDelay(_fadeTime / 2);
  // The win screen is left to HideWinScreen, which HandleBack calls afterwards.
  if (!(WinScreen && _currentWindow == WinScreen)) HideWindow(_currentWindow.get());
}

void TransitionPanelsManager::CloseGameOnServerProgressReceived() {
  // The indicator shows from here until the lobby has faded in.
  if (auto* indicator = IndicatorHandler::Instance()) indicator->ShowIndicator();
  if (Lobby) Lobby->SetActive(true);
  if (PanelGamePlay) {
    tweens::FadeTo(PanelGamePlay.get(), 0, _fadeTime, Ease::Linear)->OnComplete([this] {
      if (PanelGamePlay) PanelGamePlay->SetActive(false);
    });
  }
  if (Lobby) {
    auto fade = tweens::FadeTo(Lobby.get(), 1, _fadeTime, Ease::Linear);
    fade->SetDelay(_fadeTime / 2).OnComplete([] {
      if (auto* indicator = IndicatorHandler::Instance()) indicator->StopIndicator();
    });
  }
  if (LockScreenTutorial) LockScreenTutorial->SetActive(false);
  HideWindow(_currentWindow.get());
}

// Changes opacity but leaves the panel active, so ShowGamePanel can bring it back with a fade
// alone.
engine::TweenPtr TransitionPanelsManager::HideGamePanel() {
  return tweens::FadeTo(PanelGamePlay.get(), 0, _fadeTime, Ease::Linear);
}

engine::TweenPtr TransitionPanelsManager::ShowGamePanel() {
  return tweens::FadeTo(PanelGamePlay.get(), 1, _fadeTime, Ease::Linear);
}

// Back key and the reminder.

// A text field being edited has already ended its editing on this Enter
// (the field takes keys before any Update), so Enter in the name field
// saves, as a tap on the save button after typing would.
void TransitionPanelsManager::PressMainButton() {
  // Enter is ignored during a fade-out, when the window still counts as shown.
  if (!IsCurrentWindowShown() || IsHidingWindow) return;
  for (auto* main : _currentWindow->GetComponentsInChildren<WindowMainButton>())
    if (auto* button = main->gameObject()->GetComponent<engine::Button>(); button && button->PressIfTappable()) return;
}

// Reads _currentWindow unchecked, so call it once IsCurrentWindowShown has returned true, as
// HandleBack does.
bool TransitionPanelsManager::PressBackButton() {
  for (auto* marker : _currentWindow->GetComponentsInChildren<WindowBackButton>())
    if (auto* button = marker->gameObject()->GetComponent<engine::Button>()) {
      button->Press();
      return true;
    }
  return false;
}

// The first case that fits wins: a level animation or a lock swallows the key, a shown window
// handles it, the lobby quits the application, and the game panel gives way to the lobby.
void TransitionPanelsManager::HandleBack() {
  if (seams::Ask(seams::AnimateChangingLevel, false) || seams::Ask(seams::IsBackLocked, false)) return;
  const bool winScreenCurrent = WinScreen && _currentWindow == WinScreen;
  if (IsCurrentWindowShown() && !winScreenCurrent) {
    if (seams::EnableDropDown) seams::EnableDropDown(false);
    if (!PressBackButton()) HideWindow(_currentWindow.get());
    return;
  }
  if (!PanelGamePlay || !PanelGamePlay->activeSelf()) {
    platform::Device::RequestQuit();
    engine::Application::Get().Quit();
    return;
  }
  CloseGame();
  // _currentWindow still points to the win screen after it has left, so WindowIsOpen tells whether
  // there is anything to slide out.
  if (winScreenCurrent && WindowIsOpen) HideWinScreen();
}

void TransitionPanelsManager::OnAppLaunchedFromNotification() {
  if (!seams::Ask(seams::CheckImagesOnEnterLevel, true)) return;
  StartCoroutine([](TransitionPanelsManager* self) -> engine::Routine {
    co_await engine::WaitForSeconds(0.04);
    self->StartGameImmediately();
  }(this));
}

}  // namespace game
