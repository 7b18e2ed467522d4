#pragma once
// The links game/localization answers for the core: the interface language, localized labels and the language list.
namespace game {

// Fills seams::localization (game/core/seams.h) with this subsystem's answers.
void InstallLocalizationLinks();

}  // namespace game
