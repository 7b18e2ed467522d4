#pragma once
// The daily chest's rule: which day of the seven-day sequence a claim may
// take on a UTC day, and what it pays. Knows nothing of requests or storage.
#include <cstdint>

#include "server/game_config.h"
#include "server/storage.h"

namespace server {

enum class ChestRefusal { kNone, kClaimedToday, kWrongDay };

struct ChestClaim {
  ChestDecision decision;  // decision.ok when the claim pays
  ChestRefusal refusal = ChestRefusal::kNone;
};

// The day number the next claim must carry: 1 on a first claim, after a gap
// of more than one day or after day 7; otherwise the day after the last one.
// 0 when the chest was already claimed on `today`.
int ExpectedChestDay(const ChestState& state, int64_t today);

// Decides a claim of day `requested` on UTC day `today`.
ChestClaim DecideChestClaim(const ChestState& state, int64_t today, int requested, const GameConfig& config);

}  // namespace server
