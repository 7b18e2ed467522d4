#include "server/core_player.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "server/utf8.h"

namespace server {

namespace {
// Characters that draw nothing of their own or change how the text around
// them draws: controls (C0, DEL and C1 such as U+0085), format characters
// (zero-width joiners and spaces, the bidirectional embeddings, overrides and
// isolates U+202A..U+202E and U+2066..U+2069) and the line and paragraph
// separators. In a ranking row they show as boxes, break the row or reverse
// the text after them.
bool IsRefusedInName(UChar32 c) {
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      return false;
  }
}

// White space and characters a font is meant to skip (a Hangul filler, say).
bool IsInvisible(UChar32 c) { return u_isUWhiteSpace(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT); }
}  // namespace

NameProblem CheckDisplayName(std::string_view name) {
  if (!IsValidUtf8(name)) return NameProblem::kNotUtf8;
  const auto* s = reinterpret_cast<const uint8_t*>(name.data());
  const auto length = static_cast<int32_t>(name.size());  // well-formed, so it fits
  bool visible = false;
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (IsRefusedInName(c)) return NameProblem::kControlCharacter;
    visible = visible || !IsInvisible(c);
  }
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto b = name.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return NameProblem::kLength;
  if (!visible) return NameProblem::kInvisible;
  const auto e = name.find_last_not_of(kSpace);
  const size_t characters = Utf8Length(name.substr(b, e - b + 1));
  return characters >= 1 && characters <= kMaxNameCharacters ? NameProblem::kNone : NameProblem::kLength;
}

}  // namespace server
