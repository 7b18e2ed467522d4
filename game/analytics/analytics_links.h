#pragma once
// The links game/analytics answers for the core: the reward variant and the
// second analytics service.
namespace game {

// Fills seams::analytics (game/core/seams.h) with this subsystem's answers.
void InstallAnalyticsLinks();

}  // namespace game
