#pragma once
// The player's rules: what a display name may be.
#include <string_view>

namespace server {

enum class NameProblem { kNone, kNotUtf8, kControlCharacter, kLength };

constexpr size_t kMaxNameCharacters = 24;

// A name is well-formed UTF-8 without control characters and has 1 to 24
// characters once the white space around it is trimmed.
NameProblem CheckDisplayName(std::string_view name);

}  // namespace server
