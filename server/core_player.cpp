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

// The zero-width non-joiner and joiner are format characters too, but
// between two visible characters they are part of how a name is written:
// Persian words need the non-joiner, and emoji such as a family or a
// profession are sequences held together by the joiner.
bool IsJoiner(UChar32 c) { return c == 0x200C || c == 0x200D; }
}  // namespace

NameProblem CheckDisplayName(std::string_view name) {
  if (!IsValidUtf8(name)) return NameProblem::kNotUtf8;
  const auto* s = reinterpret_cast<const uint8_t*>(name.data());
  const auto length = static_cast<int32_t>(name.size());  // well-formed, so it fits
  bool visible = false;
  bool after_visible = false;  // the previous character draws something
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (IsJoiner(c) && after_visible && i < length) {
      UChar32 next = 0;
      int32_t j = i;
      U8_NEXT(s, j, length, next);
      if (!IsRefusedInName(next) && !IsInvisible(next)) {
        after_visible = false;
        continue;
      }
    }
    if (IsRefusedInName(c)) return NameProblem::kControlCharacter;
    after_visible = !IsInvisible(c);
    visible = visible || after_visible;
  }
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto b = name.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return NameProblem::kLength;
  if (!visible) return NameProblem::kInvisible;
  const auto e = name.find_last_not_of(kSpace);
  const size_t characters = Utf8Length(name.substr(b, e - b + 1));
  return characters >= 1 && characters <= kMaxNameCharacters ? NameProblem::kNone : NameProblem::kLength;
}

const char* NameProblemText(NameProblem problem) {
  switch (problem) {
    case NameProblem::kNotUtf8:
      return "The name is not valid UTF-8";
    case NameProblem::kControlCharacter:
      return "The name holds control characters";
    case NameProblem::kInvisible:
      return "The name has no visible characters";
    case NameProblem::kLength:
    case NameProblem::kNone:
      break;
  }
  return "The name must have 1 to 24 characters";
}

}  // namespace server
