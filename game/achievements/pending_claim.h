#pragma once
// PendingClaim: a stage claim sent to the backend whose answer has not been
// handled yet. It is kept in the preference store from before the request
// until the prize is paid (in the same transaction) or the claim failed, so
// that a prize the backend granted just before the app died is paid at the
// next start, and never twice.
#include <optional>
#include <string>
#include <vector>

#include "game/achievements/achievement_data.h"

namespace game {

struct PendingClaim {
  int id = 0;
  int stage = 0;  // 1-based
  BenefitType kind = BenefitType::COINS;
  int amount = 0;

  static constexpr const char* KEY = "AchievementClaimPending";

  // The claim of the next stage of `a` (its prize at index StageRecievedReward).
  static std::optional<PendingClaim> NextOf(const AchievementInfo& a);
  static std::optional<PendingClaim> Load();
  // Whether a claim answer's body says the backend granted this claim (it
  // names this achievement and stage). Anything else leaves the outcome
  // unknown: the backend's list settles it.
  bool GrantedBy(const std::string& body) const;
  void Save() const;
  static void Clear();
  // Pays the prize and forgets the claim in one preference transaction.
  void Pay() const;
  // An outcome not known (a lost or unreadable answer, the app ended): pays
  // the stored claim when the backend's list shows its stage claimed, and
  // forgets it either way. True when it paid.
  static bool Reconcile(const std::vector<AchievementInfo>& list);
};
PICTORA_JSON_RECORD(PendingClaim, id, stage, kind, amount)

}  // namespace game
