#pragma once
// Where the desktop window stands between runs: its restored size and
// position, the display it was on and whether it was full screen, kept in
// "window.json" of the data folder; and the rule that places a window from
// that record on the displays there are now.
#include <optional>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace engine {

struct WindowGeometry {
  int x = 0, y = 0;           // the window's top-left corner on the desktop
  int width = 0, height = 0;  // its size when not full screen, in window units
  int display = 0;
  bool fullscreen = false;
};

constexpr const char* kWindowGeometryFile = "window.json";

// The sides a window may have, in window units.
inline constexpr int kMinWindowSide = 64, kMaxWindowSide = 8192;
// A size written WIDTHxHEIGHT, each side within those bounds; false when
// the text is not one.
[[nodiscard]] bool ParseWindowSize(std::string_view text, int& width, int& height);

// The geometry kept by the last run, or nullopt with one log line saying
// why (no file yet, unreadable, not the record, a size out of range).
[[nodiscard]] std::optional<WindowGeometry> LoadWindowGeometry();
// Writes it for the next run; false (logged) when the data folder refused.
[[nodiscard]] bool SaveWindowGeometry(const WindowGeometry& geometry);

// Where a window asked for with `wanted` opens, given the usable area of
// each display now: on its display if that display is still there (else on
// the first), no larger than that area, and moved inside it where it would
// stick out. A position of its own is kept only when `positioned`;
// otherwise the window is centred.
WindowGeometry PlaceWindow(WindowGeometry wanted, bool positioned, const std::vector<Rect>& displays);

}  // namespace engine
