#pragma once
// The player's rules: what a display name may be.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace server {

enum class NameProblem { kNone, kNotUtf8, kControlCharacter, kInvisible, kLength };

constexpr size_t kMaxNameCharacters = 24;
// The highest level a progress record may name, far above the levels the
// game has (a few thousand at most).
constexpr int64_t kMaxLevel = 100000;

// A name is well-formed UTF-8 without control, format or separator
// characters (Unicode categories Cc, Cf, Zl, Zp), has at least one visible
// character and has 1 to 24 characters once the white space around it is
// trimmed.
NameProblem CheckDisplayName(std::string_view name);
// What is wrong with a name, as the game's name request and the console say it.
const char* NameProblemText(NameProblem problem);

}  // namespace server
