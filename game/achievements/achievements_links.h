#pragma once
// The links game/achievements answers for the core: the achievement counters.
namespace game {

// Fills seams::achievements (game/core/seams.h) with this subsystem's answers.
void InstallAchievementLinks();

}  // namespace game
