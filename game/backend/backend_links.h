#pragma once
// The links game/backend answers for the core.
namespace game {

// Fills seams::backend (game/core/seams.h) with this subsystem's answers.
void InstallBackendLinks();

}  // namespace game
