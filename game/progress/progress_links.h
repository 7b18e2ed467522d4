#pragma once
// The links game/progress answers for the core: synchronisation, play sessions and the player's name.
namespace game {

// Fills seams::progress (game/core/seams.h) with this subsystem's answers.
void InstallProgressLinks();

}  // namespace game
