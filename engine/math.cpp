/*
 * Converts colours between float channels and hexadecimal text.
 */
#include "engine/math.h"

#include <cstdio>

namespace engine {

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool Color::TryParseHtml(std::string_view text, Color& out) {
  if (text.empty() || text[0] != '#') return false;
  text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return false;
  float channels[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // Each pair of digits is one channel: "80" gives 8 * 16 + 0 = 128, so about 0.502. With six
    // digits alpha keeps its initial 1.
    channels[i / 2] = static_cast<float>(hi * 16 + lo) / 255.f;
  }
  // Written only once every digit has parsed, so a failed call leaves out untouched.
  out = {channels[0], channels[1], channels[2], channels[3]};
  return true;
}

std::string Color::ToHtml() const {
  auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
  // Exactly room for "#", six digits and the terminator; the clamp above keeps each channel to two
  // digits.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte(r), byte(g), byte(b));
  return buf;
}

}  // namespace engine
