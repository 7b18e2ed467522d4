/*
 * Steps through UTF-8 bytes with ICU's U8_NEXT, which moves the index past one sequence and yields
 * a negative code point when that sequence is malformed.
 */
#include "server/utf8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace server {

bool IsValidUtf8(std::string_view text) {
  // U8_NEXT works here with int32_t offsets, so a longer text is refused before the cast below
  // could overflow.
  if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

bool HasControlCharacter(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), std::numeric_limits<int32_t>::max()));
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c >= 0 && u_charType(c) == U_CONTROL_CHAR) return true;
  }
  return false;
}

size_t Utf8Length(std::string_view text) {
  size_t n = 0;
  // Continuation bytes are 10xxxxxx, so their top two bits give 2 and add nothing: C3 A9 counts 1
  // + 0 = 1.
  for (const char c : text) n += (static_cast<unsigned char>(c) >> 6) != 2;
  return n;
}

}  // namespace server
