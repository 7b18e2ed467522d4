#pragma once
// Building blocks of the scene builders: nodes placed by anchors, the
// game's look (gradient background, white rounded cards with a soft
// shadow, orange primary and white secondary buttons, round icon buttons,
// the coin pill) and labels bound to localization keys.
#include <functional>
#include <string>

#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/render/font.h"

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine

namespace game::kit {

namespace color {
inline constexpr engine::Color Indigo = engine::Color::Rgb(0x2B2D6E);
inline constexpr engine::Color Violet = engine::Color::Rgb(0x5B3FA0);
inline constexpr engine::Color Orange = engine::Color::Rgb(0xFF9F1C);
inline constexpr engine::Color OrangeDark = engine::Color::Rgb(0xE07F00);
inline constexpr engine::Color Gold = engine::Color::Rgb(0xFFC83D);
inline constexpr engine::Color White = engine::Color::White();
inline constexpr engine::Color Ink = engine::Color::Rgb(0x2B2D6E);
inline constexpr engine::Color Muted = engine::Color::Rgb(0x7A7CA8);
inline constexpr engine::Color Track = engine::Color::Rgb(0xD9DAEC);
inline constexpr engine::Color Red = engine::Color::Rgb(0xFF4D5E);
inline constexpr engine::Color Green = engine::Color::Rgb(0x2EC27E);
}  // namespace color

inline constexpr float CARD_RADIUS = 36;
inline constexpr float REFERENCE_WIDTH = 1080;
inline constexpr float REFERENCE_HEIGHT = 1920;

engine::GameObject* Node(engine::GameObject* parent, std::string name);
// Fills the parent, inset by the given margins.
engine::GameObject* Stretch(engine::GameObject* g, float left = 0, float right = 0, float top = 0, float bottom = 0);
// Anchored at one point of the parent (pivot at the centre).
engine::GameObject* Place(engine::GameObject* g, engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size);
// A full-width strip on the bottom (edge 0) or top (edge 1) of its parent:
// `height` tall, `offset` away from that edge, `inset` narrower than the parent.
engine::GameObject* Band(engine::GameObject* g, float edge, float height, float offset = 0, float inset = 0);

engine::Image* Fill(engine::GameObject* g, engine::Color c, float radius = 0);
engine::Image* Sprite(engine::GameObject* g, const std::string& path, engine::Color tint = engine::Color::White());
engine::Image* Card(engine::GameObject* g);
// A sprite resampled once to the pixel size it is drawn at on this screen
// (width in canvas units; the height follows the picture), so that each
// frame draws it without scaling. Falls back to the plain sprite.
engine::Image* CrispSprite(engine::GameObject* g, const std::string& path, float width, float canvasScale);
void Gradient(engine::Image* image, engine::Color top, engine::Color bottom);

// A label; with a key it carries a TextLocalization for it and shrinks to
// fit its rectangle, down to two thirds of `size`.
engine::Text* Label(engine::GameObject* g, const std::string& key, int size, bool bold, engine::Color c,
                    engine::TextAnchor anchor = engine::TextAnchor::MiddleCenter);
engine::Text* PlainLabel(engine::GameObject* g, const std::string& text, int size, bool bold, engine::Color c,
                         engine::TextAnchor anchor = engine::TextAnchor::MiddleCenter);
// Makes a label shrink (down to `smallest`) to fit its box, on one line or
// wrapped.
void ShrinkToFit(engine::Text* text, int smallest, bool oneLine);

engine::Button* AddButton(engine::GameObject* g, std::function<void()> onClick = {});
// An orange button with a white bold label.
engine::GameObject* PrimaryButton(engine::GameObject* parent, std::string name, const std::string& key,
                                  engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size,
                                  std::function<void()> onClick = {});
// A white button with an indigo label.
engine::GameObject* SecondaryButton(engine::GameObject* parent, std::string name, const std::string& key,
                                    engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size,
                                    std::function<void()> onClick = {});
// Marks `button` as its window's main action: Enter presses it while the
// window is the one in front. Returns `button`.
engine::GameObject* MainButton(engine::GameObject* button);
// A round button with an icon sprite.
engine::GameObject* RoundButton(engine::GameObject* parent, std::string name, const std::string& icon,
                                engine::Vec2 anchor, engine::Vec2 position, float diameter, engine::Color fill,
                                std::function<void()> onClick = {});
// The coin pill: "Coins" with "CoinIcon" and "CoinsText".
engine::GameObject* CoinsPill(engine::GameObject* parent, engine::Vec2 anchor, engine::Vec2 position);

// The 48 dp a finger needs, in reference units: a phone is 360 dp across
// the 1080-unit layout, so a dp is three units.
inline constexpr float kMinTouchSize = 144;
// Gives every control under `root` a touch area of at least kMinTouchSize
// each way (a clear child centred on it that takes its taps), its look
// unchanged. Scrollbars are left out: a list scrolls by a drag anywhere.
void GrowTouchAreas(engine::GameObject* root);

// A nested canvas that draws in its own place in the sorting.
void OwnCanvas(engine::GameObject* g, int sortingOrder);

// Sets a root canvas's size from the screen and its scaler now, so that
// components reading sizes when they are created see the real layout.
void PrimeCanvasRoot(engine::GameObject* canvas);

}  // namespace game::kit
