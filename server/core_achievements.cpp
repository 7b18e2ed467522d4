/*
 * Lets a claim take only the stage right after the last claimed one, and only once the counter has
 * reached it.
 */
#include "server/core_achievements.h"

namespace server {

StageRefusal DecideStageClaim(const AchievementState& state, int stage, const AchievementDef& def) {
  if (stage <= state.claimed_stage) return StageRefusal::kAlreadyClaimed;
  if (stage != state.claimed_stage + 1) return StageRefusal::kOutOfOrder;
  if (stage > StagesReached(def, state.value)) return StageRefusal::kNotReached;
  return StageRefusal::kNone;
}

}  // namespace server
