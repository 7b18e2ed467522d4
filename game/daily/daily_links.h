#pragma once
// The links game/daily answers for the core: the daily quest.
namespace game {

// Fills seams::daily (game/core/seams.h) with this subsystem's answers.
void InstallDailyLinks();

}  // namespace game
