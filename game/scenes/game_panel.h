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
// It also builds "PanelPhotos/Tiles/Photo1".."Photo4" (PhotoImage tiles),
// "Letters/Row1/Letter0".."Letter10" and "Letters/Row2/Letter1".."Letter11"
// (pool position p in row p mod 2), "ResetButton", "PrizeForLevel",
// "HintsButton", the tutorial's "LockScreenHintTutorial", "UseHintLabel"
// and "Letters/Row1/TutorialAnchor" with "Cursor" and
// "BorderDecorTutorial", and the root object "GameplayManagers"
// (GamePlayManager, HintManager, TutorialManager, LevelTimer). When the
// scene activates, the managers are connected by name to the hint window
// ("RemoveLettersItem", "RevealLetterItem"), the win screen ("Word",
// "PrizeText", "ContinueButton"), "DialogReceivedCoins" and the lobby's
// "PlayButton".
// After the builder returns, the Lobby builder wires these objects to
// GamePanelLayoutManager.
#include "engine/game_object.h"

namespace game {

void BuildGamePanelContent(engine::GameObject* panel);

}  // namespace game
