#pragma once
// The achievements' rules: which stage a claim may take. Knows nothing of
// requests or storage.
#include "server/game_config.h"
#include "server/storage.h"

namespace server {

enum class StageRefusal { kNone, kAlreadyClaimed, kOutOfOrder, kNotReached };

// Stages are claimed one at a time, in order, once the counter reached them.
StageRefusal DecideStageClaim(const AchievementState& state, int stage, const AchievementDef& def);

}  // namespace server
