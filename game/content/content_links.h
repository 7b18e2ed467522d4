#pragma once
// The links game/content answers for the core: photo checks and level words.
namespace game {

// Fills seams::content (game/core/seams.h) with this subsystem's answers.
void InstallContentLinks();

}  // namespace game
