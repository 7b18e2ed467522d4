/*
 * Coin amounts that follow the reward variant, asked for anew at each read, with the base variant
 * as fallback.
 */
#include "game/core/game_constants.h"

#include "game/core/seams.h"

namespace game {

bool GameConstants::IsDefaultConfig() { return seams::Ask(seams::analytics.IsDefaultRewardConfig, true); }
int GameConstants::COINS_AT_START() { return IsDefaultConfig() ? 100 : 240; }
int GameConstants::COINS_PRIZE_FOR_ONE_LEVEL() { return IsDefaultConfig() ? 4 : 0; }

}  // namespace game
