/*
 * Keeps a single stage claim as JSON in the preferences and pays it once the backend is known to
 * have granted it. NextOf builds the claim and Save stores it ahead of the request. GrantedBy
 * judges a direct answer, Reconcile the backend's list when that answer was lost, and the record
 * leaves the store through Pay or Clear.
 */
#include "game/achievements/pending_claim.h"

#include "engine/debug.h"
#include "game/achievements/achievement_wire.h"
#include "game/core/players_manager.h"
#include "platform/preferences.h"

namespace game {

using platform::PlayerPrefs;

std::optional<PendingClaim> PendingClaim::NextOf(const AchievementInfo& a) {
  const auto k = static_cast<std::size_t>(a.StageRecievedReward);
  // With 1 stage claimed, index 1 holds the next prize and the claim is for stage 2. A negative
  // count is tested on its own, as the cast makes it a huge index.
  if (a.StageRecievedReward < 0 || k >= a.BenefitTypes.size() || k >= a.PrizesForStageCompletition.size())
    return std::nullopt;
  return PendingClaim{a.ID, a.StageRecievedReward + 1, a.BenefitTypes[k], a.PrizesForStageCompletition[k]};
}

std::optional<PendingClaim> PendingClaim::Load() {
  if (!PlayerPrefs::HasKey(KEY)) return std::nullopt;
  PendingClaim claim;
  if (!platform::FromStoredJson(PlayerPrefs::GetString(KEY), claim, "Achievements: the pending claim")) {
    engine::Debug::LogError("Achievements: the pending claim is unreadable; dropping it");
    Clear();
    return std::nullopt;
  }
  return claim;
}

bool PendingClaim::GrantedBy(const std::string& body) const {
  ClaimGranted granted;
  return platform::FromJson(body, granted) && granted.id == id && granted.stage == stage;
}

void PendingClaim::Save() const { PlayerPrefs::SetString(KEY, platform::ToJson(*this)); }

void PendingClaim::Clear() { PlayerPrefs::DeleteKey(KEY); }

void PendingClaim::Pay() const {
  auto* players = PlayersManager::Instance();
  // Groups the balance change with Clear, so a crash cannot keep one without the other.
  PlayerPrefs::Batch together;
  if (players) {
    if (kind == BenefitType::COINS)
      players->ChangeCoinsAmount(amount);
    else
      players->ChangeFreeHintsCount(kind, amount);
  }
  Clear();
}

bool PendingClaim::Reconcile(const std::vector<AchievementInfo>& list) {
  auto claim = Load();
  if (!claim) return false;
  for (const auto& a : list) {
    if (a.ID != claim->id) continue;
    // The list may have moved on: a claim of stage 2 is granted at 2 or 3 stages taken, not at 1.
    if (a.StageRecievedReward >= claim->stage) {
      engine::Debug::Log("Achievements: paying the prize of a claim granted whose answer was lost");
      claim->Pay();
      return true;
    }
    break;
  }
  // The list does not show the stage as taken, so the claim is forgotten and can be made again.
  Clear();
  return false;
}

}  // namespace game
