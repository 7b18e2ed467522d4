/*
 * Checks a display name in a fixed order: encoding, control characters, then trimmed length.
 */
#include "server/core_player.h"

#include "server/utf8.h"

namespace server {

NameProblem CheckDisplayName(std::string_view name) {
  if (!IsValidUtf8(name)) return NameProblem::kNotUtf8;
  for (const unsigned char c : name) {
    // Runs on the untrimmed name, so a tab or line feed at either end is refused, not trimmed
    // away.
    if (c < 0x20 || c == 0x7F) return NameProblem::kControlCharacter;
  }
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto b = name.find_first_not_of(kSpace);
  // A name that is empty or all spaces has nothing left to count.
  if (b == std::string_view::npos) return NameProblem::kLength;
  const auto e = name.find_last_not_of(kSpace);
  const size_t length = Utf8Length(name.substr(b, e - b + 1));
  return length >= 1 && length <= kMaxNameCharacters ? NameProblem::kNone : NameProblem::kLength;
}

}  // namespace server
