/*
 * Carries the desktop window's geometry from one run to the next as a JSON record and fits it to
 * the displays present. Loading checks the size against fixed bounds and rejects a negative
 * display index, but leaves the position unchecked. PlaceWindow then settles what depends on the
 * displays: a display index past the end, a size too large, a position outside the area.
 */
#include "engine/render/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/debug.h"
#include "platform/data_folder.h"
#include "platform/json_record.h"
#include "platform/number_text.h"

namespace engine {

PICTORA_JSON_RECORD(WindowGeometry, x, y, width, height, display, fullscreen)

bool ParseWindowSize(std::string_view text, int& width, int& height) {
  // Text that does not parse becomes 0, which is below the minimum, so one range test covers both
  // failures.
  auto side = [](std::string_view digits, int& out) {
    out = platform::ParseNumber<int>(digits).value_or(0);
    return out >= kMinWindowSide && out <= kMaxWindowSide;
  };
  const size_t x = text.find('x');
  // "540x960" splits at index 3 into 540 and 960. The outputs can change even on false: "32x960"
  // sets width to 32 and leaves height untouched.
  return x != std::string_view::npos && side(text.substr(0, x), width) && side(text.substr(x + 1), height);
}

std::optional<WindowGeometry> LoadWindowGeometry() {
  const std::string prefix = std::string("Window: ") + kWindowGeometryFile;
  if (!platform::DataFolder::Exists(kWindowGeometryFile)) {
    Debug::Log(prefix + " not found, opening at the default size");
    return std::nullopt;
  }
  std::string error;
  auto text = platform::DataFolder::ReadText(kWindowGeometryFile, &error);
  if (!text) {
    Debug::LogWarning(prefix + " cannot be read (" + error + "), opening at the default size");
    return std::nullopt;
  }
  // A value of the wrong type counts as missing; without a usable size the
  // rest is of no use, so that is the one line said.
  WindowGeometry g;
  platform::StoredJsonReader reader;
  if (!reader.Record(*text, g) || g.width < kMinWindowSide || g.height < kMinWindowSide || g.width > kMaxWindowSide ||
      g.height > kMaxWindowSide || g.display < 0) {
    Debug::LogWarning(prefix + " is not a window's size and position, opening at the default size");
    return std::nullopt;
  }
  reader.LogSetAside(prefix);
  return g;
}

bool SaveWindowGeometry(const WindowGeometry& geometry) {
  std::string error;
  if (platform::DataFolder::WriteText(kWindowGeometryFile, platform::ToJson(geometry), &error)) return true;
  Debug::LogWarning(std::string("Window: cannot keep the size and position in ") + kWindowGeometryFile + " (" + error +
                    ")");
  return false;
}

WindowGeometry PlaceWindow(WindowGeometry wanted, bool positioned, const std::vector<Rect>& displays) {
  if (displays.empty()) return wanted;
  if (wanted.display < 0 || wanted.display >= static_cast<int>(displays.size())) {
    wanted.display = 0;
    // The stored position referred to a display that is gone, so the window is centred on the
    // first instead.
    positioned = false;
  }
  const Rect& area = displays[static_cast<size_t>(wanted.display)];
  const int left = static_cast<int>(area.x), top = static_cast<int>(area.y);
  // An area may be reported as 0 x 0; the minimum keeps clamp's upper bound from falling below its
  // lower one, which would be undefined.
  const int areaWidth = std::max(kMinWindowSide, static_cast<int>(area.width));
  const int areaHeight = std::max(kMinWindowSide, static_cast<int>(area.height));
  wanted.width = std::clamp(wanted.width, kMinWindowSide, areaWidth);
  wanted.height = std::clamp(wanted.height, kMinWindowSide, areaHeight);
  if (!positioned) {
    wanted.x = left + (areaWidth - wanted.width) / 2;
    wanted.y = top + (areaHeight - wanted.height) / 2;
  }
  // Needs the size already clamped. With left 0, area 1920 and width 540, an x of 1800 becomes
  // 1380.
  wanted.x = std::clamp(wanted.x, left, left + areaWidth - wanted.width);
  wanted.y = std::clamp(wanted.y, top, top + areaHeight - wanted.height);
  return wanted;
}

}  // namespace engine
