/*
 * Fetches the achievement list from the backend and hands it on, in four flows: opening the
 * window, refreshing after a claim, checking for a waiting prize and settling a claim left
 * pending. Each flow is a coroutine that sends the request through RequestList, waits for the
 * transfer, passes it to NoteRefusedToken and reads the body only if the transfer did not fail.
 * BackToken is shared by the flows and goes into the request header, so it must be filled before
 * RequestList runs.
 */
#include "game/achievements/achievements_reciever.h"

#include "engine/application.h"
#include "engine/ui/selectable.h"
#include "game/achievements/achievement_wire.h"
#include "game/achievements/achievements_sender.h"
#include "game/achievements/fill_achievements.h"
#include "game/achievements/pending_claim.h"
#include "game/backend/auth_manager.h"
#include "game/config.h"
#include "game/core/indicator_handler.h"
#include "game/core/net_manager.h"
#include "game/core/safety_action.h"
#include "game/core/transition_panels_manager.h"
#include "game/gameplay/game_play_manager.h"
#include "platform/http.h"

namespace game {

namespace {
// A fresh run (the engine's Reset between tests) starts without listeners.
const bool kResetHook = [] {
  engine::Application::Get().onReset.Subscribe([] { AchievementsReciever::AllAchievementsClaimed.Clear(); });
  return true;
}();

TransitionPanelsManager* Panels() { return TransitionPanelsManager::Instance(); }
void ShowIndicator() {
  if (auto* i = IndicatorHandler::Instance()) i->ShowIndicator();
}
void StopIndicator() {
  if (auto* i = IndicatorHandler::Instance()) i->StopIndicator();
}
void ShowNoConnection() {
  if (auto* p = Panels()) p->ShowAlertDialog();
}
// Tested before a body is parsed, so an error page is never read as a list.
bool Failed(const platform::HttpTransfer& t) { return t.IsNetworkError() || t.IsHttpError(); }
}  // namespace

void AchievementsReciever::Awake() {
  engine::DontDestroyOnLoad(gameObject());
  URLGetAchievements = GameConfig::BackendBaseUrl + LIST_PATH;
  // A claim left in the preferences by an earlier run is picked up here.
  SettlePendingClaim();
}

void AchievementsReciever::SettlePendingClaim() {
  // `_settling` stays set until SettleRoutine ends, so ClaimRoutine can call this after each
  // failed claim without starting a second loop.
  if (_settling || !PendingClaim::Load()) return;
  _settling = true;
  StartCoroutine(SettleRoutine());
}

engine::Routine AchievementsReciever::SettleRoutine() {
  while (PendingClaim::Load()) {
    // Awaited again on every pass, so a lost connection or token pauses the loop instead of
    // spending requests.
    co_await engine::WaitUntil([] { return NetManager::IsConnectionOK() && !CurrentBackToken().empty(); });
    BackToken = CurrentBackToken();
    auto transfer = RequestList();
    co_await engine::WaitFor(transfer);
    NoteRefusedToken(*transfer, BackToken);
    auto list = Failed(*transfer) ? std::nullopt : achievement_wire::ReadList(transfer->Text());
    // A failed transfer or an unreadable body waits and asks again. The loop also ends at its
    // while test when the claim was settled elsewhere meanwhile, for instance by FillRoutine.
    if (list) {
      // True means a prize was just paid, so the coin display and the rows are out of date; a
      // claim merely dropped needs no redraw.
      if (PendingClaim::Reconcile(*list)) {
        if (auto* gameplay = GamePlayManager::Existing()) gameplay->AnimateCoinsAmount();
        if (auto* fill = FillAchievements::Find()) fill->ShowData(*list);  // the stage shows claimed
      }
      break;
    }
    co_await engine::WaitForSeconds(SETTLE_RETRY_SECONDS);
  }
  _settling = false;
}

std::shared_ptr<platform::HttpTransfer> AchievementsReciever::RequestList() const {
  platform::HttpRequest request = platform::HttpRequest::Get(URLGetAchievements);
  request.SetHeader("Authorization", "Bearer " + BackToken);
  return platform::HttpClient::Shared().Send(std::move(request));
}

void AchievementsReciever::GetAchievements() {
  BackToken = CurrentBackToken();
  if (!NetManager::IsConnectionOK()) {
    ShowNoConnection();
    return;
  }
  // Connected but without a token is reported as a server problem, not as a lost connection.
  if (BackToken.empty()) {
    if (auto* p = Panels()) p->ShowServerProblem();
    return;
  }
  StartCoroutine(FillRoutine());
}

engine::Routine AchievementsReciever::FillRoutine() {
  if (BackToken.empty()) {
    StopIndicator();
    ShowNoConnection();
    co_return;
  }
  ShowIndicator();
  auto transfer = RequestList();
  co_await engine::WaitFor(transfer);
  NoteRefusedToken(*transfer, BackToken);
  auto list = Failed(*transfer) ? std::nullopt : achievement_wire::ReadList(transfer->Text());
  auto* fill = FillAchievements::Find();
  // The indicator is stopped here because ShowRoutine, which stops it on the good path, is not
  // started.
  if (!list || !AchievementScreen || !fill) {
    ShowNoConnection();
    StopIndicator();
    co_return;
  }
  // Comes before the rows are drawn: a claim still stored would make OnRecieveRewardClick ignore
  // presses in the window about to open.
  PendingClaim::Reconcile(*list);
  // Active while the rows are filled; ShowRoutine hides it a frame later and lets the panels
  // manager open it as a window.
  AchievementScreen->SetActive(true);
  StartCoroutine(ScrollbarRoutine());
  fill->ShowData(*list);
  StartCoroutine(ShowRoutine());
}

engine::Routine AchievementsReciever::ScrollbarRoutine() {
  co_await engine::WaitForSeconds(0.1);
  if (achScrollbar) achScrollbar->size = SCROLLBAR_HANDLE_SIZE;
}

engine::Routine AchievementsReciever::ShowRoutine() {
  co_await engine::NextFrame();
  // The handle is tested again after each wait, since the screen may be destroyed between frames.
  if (AchievementScreen) AchievementScreen->SetActive(false);
  co_await engine::NextFrame();
  StopIndicator();
  if (auto* p = Panels(); p && AchievementScreen) p->ShowWindowWithCheckingConnection(AchievementScreen.get());
}

// Works silently, unlike GetAchievements: without a token, after a failed transfer or with an
// unreadable list, onExists is not called and no alert appears.
void AchievementsReciever::CheckAnyUnclaimedExist(std::function<void()> onExists) {
  BackToken = CurrentBackToken();
  if (BackToken.empty()) return;
  StartCoroutine(CheckRoutine(std::move(onExists)));
}

engine::Routine AchievementsReciever::CheckRoutine(std::function<void()> onExists) {
  auto transfer = RequestList();
  co_await engine::WaitFor(transfer);
  NoteRefusedToken(*transfer, BackToken);
  if (Failed(*transfer)) co_return;
  auto list = achievement_wire::ReadList(transfer->Text());
  if (list && achievement_wire::AnyUnclaimed(*list) && onExists) onExists();
}

void AchievementsReciever::UpdateAchievementsData() {
  // After a paid claim the rows are still locked. Each failing path here and in UpdateRoutine must
  // call OnClaimFailed, or no row would take a press again.
  if (BackToken.empty()) {
    ShowNoConnection();
    if (auto* fill = FillAchievements::Find()) fill->OnClaimFailed();
    return;
  }
  StartCoroutine(UpdateRoutine());
}

engine::Routine AchievementsReciever::UpdateRoutine() {
  co_await engine::WaitForSeconds(0.1);
  ShowIndicator();
  auto transfer = RequestList();
  co_await engine::WaitFor(transfer);
  NoteRefusedToken(*transfer, BackToken);
  StopIndicator();
  auto list = Failed(*transfer) ? std::nullopt : achievement_wire::ReadList(transfer->Text());
  auto* fill = FillAchievements::Find();
  if (!list) {
    ShowNoConnection();
    if (fill) fill->OnClaimFailed();
    co_return;
  }
  // AchievementsButton hides its marker on this event.
  if (!achievement_wire::AnyUnclaimed(*list)) SafetyAction::SafeInvoke(AllAchievementsClaimed);
  // AnimateStage rather than ShowData, because it also releases the claim lock and pops the
  // claimed marker.
  if (fill) fill->AnimateStage(*list);
}

}  // namespace game
