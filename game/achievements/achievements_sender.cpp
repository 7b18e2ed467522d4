/*
 * Delivers the achievement journal to the backend and sends prize claims, both as authorised POST
 * requests run in coroutines. Update checks each frame whether a delivery is due: DataChanged asks
 * for one, SendingData keeps a second from starting, and _retry spaces out attempts after a
 * failure. Confirmed entries leave the observer's journal, and the flag is cleared once nothing is
 * left to send. A claim takes a separate path, from ClaimBenefit to ClaimRoutine, which compares
 * the answer with the stored PendingClaim and has it either paid or settled later.
 */
#include "game/achievements/achievements_sender.h"

#include "engine/debug.h"
#include "game/achievements/achievement_observer.h"
#include "game/achievements/achievement_wire.h"
#include "game/achievements/achievements_reciever.h"
#include "game/achievements/fill_achievements.h"
#include "game/achievements/pending_claim.h"
#include "game/backend/auth_manager.h"
#include "game/config.h"
#include "game/core/indicator_handler.h"
#include "game/core/net_manager.h"
#include "game/core/seams.h"
#include "game/core/transition_panels_manager.h"
#include "platform/http.h"
#include "platform/preferences.h"

namespace game {

using platform::PlayerPrefs;

void AchievementsSender::Awake() {
  engine::DontDestroyOnLoad(gameObject());
  URLSetAchievements = GameConfig::BackendBaseUrl + SET_PATH;
  URLClaimBenefit = GameConfig::BackendBaseUrl + CLAIM_PATH;
  DataChanged = IsDataChanged();
  // A journal saved just before the app was killed, whose flag frame never
  // came, is delivered too.
  if (auto* observer = AchievementObserver::Instance(); observer && observer->IsDataToSendExists()) DataChanged = true;
}

// Writes the stored flag and its mirror together, so a delivery still owed is known at the next
// Awake.
void AchievementsSender::SetDataIsChanged(bool isChanged) {
  PlayerPrefs::SetInt(DATA_CHANGED_KEY, isChanged ? 1 : 0);
  DataChanged = isChanged;
}

bool AchievementsSender::IsDataChanged() const { return PlayerPrefs::GetInt(DATA_CHANGED_KEY, 0) == 1; }

std::string AchievementsSender::GetChangedAchievementsJSON() const {
  auto* observer = AchievementObserver::Instance();
  return observer ? achievement_wire::JournalBody(observer->RecordsDB) : "[]";
}

void AchievementsSender::Update() {
  // Refreshed even in frames that send nothing, because ClaimBenefit uses this copy and does not
  // read the token itself.
  BackToken = CurrentBackToken();
  // Progress is asked about last, so the question is skipped whenever an earlier test already
  // rules a delivery out.
  if (!DataChanged || SendingData || !NetManager::IsConnectionOK() || BackToken.empty() || !_retry.Ready() ||
      !seams::Ask(seams::progress.ProgressSynchronized, false))
    return;
  auto* observer = AchievementObserver::Instance();
  if (!observer || !observer->IsDataToSendExists()) {
    DataChanged = false;  // the stored flag stays as it is
    return;
  }
  // Set before the coroutine starts, so that the next Update cannot send the same journal again.
  SendingData = true;
  StartCoroutine(SendAchievementsList(GetChangedAchievementsJSON()));
}

engine::Routine AchievementsSender::SendAchievementsList(std::string achievementsJson) {
  // A local copy, because Update rewrites BackToken every frame and NoteRefusedToken must get the
  // token this request carried.
  const std::string token = BackToken;
  platform::HttpRequest request =
      platform::HttpRequest::Post(URLSetAchievements, std::move(achievementsJson), "application/json");
  request.SetHeader("Authorization", "Bearer " + token);
  auto transfer = platform::HttpClient::Shared().Send(std::move(request));
  co_await engine::WaitFor(transfer);
  // Cleared ahead of every exit below, so that no early return blocks later deliveries.
  SendingData = false;
  NoteRefusedToken(*transfer, token);
  if (transfer->IsNetworkError() || transfer->IsHttpError() || transfer->ResponseCode() != 200) {
    _retry.Failed(FailureText(*transfer));
    co_return;
  }
  auto* observer = AchievementObserver::Instance();
  if (!observer) co_return;
  // An answer that confirms nothing (or cannot be read) is a failure too:
  // sending the same journal again at once would get the same answer.
  const auto removed = achievement_wire::RemoveConfirmed(observer->RecordsDB, transfer->Text());
  // An unreadable answer leaves `removed` empty, otherwise it is a count. Empty or 0 counts as a
  // failure; with 2 of 5 entries confirmed the retry state is reset and the other 3 go out in a
  // later delivery.
  if (removed.value_or(0) > 0)
    _retry.Reset();
  else
    _retry.Failed(removed ? "an answer that confirms nothing" : "an unreadable answer");
  observer->SaveAchievementsData();
  // The journal is asked again: entries left unconfirmed, or added while the request was in
  // flight, keep the flag set.
  if (!observer->IsDataToSendExists()) SetDataIsChanged(false);
}

// Expects OnRecieveRewardClick to have saved the claim already. When nothing can be sent, that
// record is dropped and the rows are unlocked, since either would block the next press.
void AchievementsSender::ClaimBenefit(int id, int value) {
  auto* panels = TransitionPanelsManager::Instance();
  if (!NetManager::IsConnectionOK() || BackToken.empty()) {
    PendingClaim::Clear();  // never sent
    if (panels) panels->ShowAlertDialog();
    if (auto* fill = FillAchievements::Find()) fill->OnClaimFailed();
    return;
  }
  StartCoroutine(ClaimRoutine(id, value));
}

engine::Routine AchievementsSender::ClaimRoutine(int id, int stage) {
  if (auto* indicator = IndicatorHandler::Instance()) indicator->ShowIndicator();
  platform::HttpRequest request = platform::HttpRequest::PostForm(
      URLClaimBenefit, {{"achievement_id", std::to_string(id)}, {"stage", std::to_string(stage)}});
  const std::string token = BackToken;
  request.SetHeader("Authorization", "Bearer " + token);
  auto transfer = platform::HttpClient::Shared().Send(std::move(request));
  co_await engine::WaitFor(transfer);
  NoteRefusedToken(*transfer, token);
  if (auto* indicator = IndicatorHandler::Instance()) indicator->StopIndicator();
  auto* fill = FillAchievements::Find();
  // Loaded after the wait, because the record may have been settled or cleared while the request
  // ran.
  const auto claim = PendingClaim::Load();
  const bool answered = !transfer->IsNetworkError() && !transfer->IsHttpError() && transfer->ResponseCode() == 200;
  // Success needs a 200 answer, a claim still stored and a body naming the same achievement and
  // stage: a grant of stage 2 does not pay a stored claim of stage 3.
  if (!answered || !claim || !claim->GrantedBy(transfer->Text())) {
    engine::Debug::Log("Achievements: claim refused: " + transfer->Text());
    // Whatever came back (an error, a refusal, a body that is no grant), the
    // backend may have granted the stage: the claim stays pending until its
    // list tells.
    if (auto* reciever = AchievementsReciever::Instance()) reciever->SettlePendingClaim();
    if (auto* panels = TransitionPanelsManager::Instance()) panels->ShowServerProblem();
    // This releases the lock only; while the claim is still stored, OnRecieveRewardClick goes on
    // ignoring presses until it is settled.
    if (fill) fill->OnClaimFailed();
    co_return;
  }
  // With the container present, payment goes through it and brings the refresh and the animation.
  // Without it the claim is paid directly, so the prize does not depend on the window.
  if (fill)
    fill->OnClaimBenefitSuccess();
  else
    claim->Pay();
}

}  // namespace game
