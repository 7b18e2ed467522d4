#pragma once
// The screen's size as a layout rule last saw it. The shape rules (tall
// screens, 16:9, tablets) read the screen when their component is created;
// on the desktop the player can drag the window to another shape later, so
// those components apply their rule again when the size has moved on.
#include "engine/input.h"

namespace game {

// The portrait shapes (width / height) the layout serves, from today's
// tall phones (9:21) to tablets (3:4); a window of any other shape shows
// the game letterboxed.
inline constexpr float NARROWEST_ASPECT = 9.f / 21;
inline constexpr float WIDEST_ASPECT = 0.75f;

class ScreenShapeSeen {
 public:
  // True when the screen's size differs from the one seen last, and takes
  // the new one as seen.
  bool Changed() {
    const int w = engine::Screen::width(), h = engine::Screen::height();
    if (w == width_ && h == height_) return false;
    width_ = w;
    height_ = h;
    return true;
  }

 private:
  int width_ = -1, height_ = -1;
};

}  // namespace game
