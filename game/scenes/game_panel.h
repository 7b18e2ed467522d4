#pragma once
// The game panel's inner content: photo tiles, answer row, letter pool,
// hints and reset controls, and the tutorial's objects.
//
// The Lobby builder creates the panel root "PanelGamePlay" (full screen,
// with its top bar "TopBar": "BackButton", "LevelNumber", "Coins") and then
// calls BuildGamePanelContent. The content must provide, under the panel:
//   "PanelPhotos"                 the photo area (an AspectRatioFitter,
//                                 disabled; switched on for tall screens)
//   "PanelPhotos/BlockingImage"   touch blocker over the photos (inactive)
//   "AnswerRow"                   the answer slots' rectangle, anchored to a
//                                 horizontal band (its top and bottom
//                                 offsets are set for tall or short screens)
//   "Letters/Row1", "Letters/Row2"  the two letter rows, each with a
//                                 HorizontalLayoutGroup
// After the builder returns, the Lobby builder wires these objects to
// GamePanelLayoutManager.
#include "engine/game_object.h"

namespace game {

void BuildGamePanelContent(engine::GameObject* panel);

}  // namespace game
