/*
 * Turns the days since the last reward into the one day number a claim may carry, then pays that
 * day's configured reward.
 */
#include "server/core_chest.h"

#include "server/clock.h"

namespace server {

int ExpectedChestDay(const ChestState& state, int64_t today) {
  if (state.last_reward_at == 0) return 1;
  const int64_t gap = today - UtcDay(state.last_reward_at);
  if (gap == 0) return 0;
  // Day 3 claimed yesterday gives 4; a finished sequence starts again at 1.
  if (gap == 1 && state.last_day_number >= 1 && state.last_day_number < GameConfig::kChestDays) {
    return state.last_day_number + 1;
  }
  return 1;
}

ChestClaim DecideChestClaim(const ChestState& state, int64_t today, int requested, const GameConfig& config) {
  const int expected = ExpectedChestDay(state, today);
  if (expected == 0) return {ChestDecision{}, ChestRefusal::kClaimedToday};
  if (requested != expected) return {ChestDecision{}, ChestRefusal::kWrongDay};
  // requested equals expected here, so it is at least 1 and the index cannot go negative.
  const Reward& r = config.chest[static_cast<size_t>(requested - 1)];
  return {ChestDecision{true, requested, BenefitName(r.type), r.amount}, ChestRefusal::kNone};
}

}  // namespace server
