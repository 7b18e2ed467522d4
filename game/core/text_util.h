#pragma once
// UTF-8 / UTF-32 conversion and Unicode-aware lower-casing for the word
// and letter texts. Invalid UTF-8 bytes become U+FFFD, never an error.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game::text {

// The well-formed UTF-8 sequence that starts at byte `at`, or nullopt where
// none does (a stray or missing continuation byte, an overlong form, a
// surrogate, past U+10FFFF, cut short at the end).
struct DecodedChar {
  char32_t codePoint;
  size_t length;
};
std::optional<DecodedChar> DecodeUtf8At(std::string_view utf8, size_t at);

std::u32string ToUtf32(std::string_view utf8);
std::string ToUtf8(std::u32string_view utf32);
std::string ToUtf8(char32_t c);
// Lower case of every letter, without language-specific rules.
std::string ToLower(std::string_view utf8);
std::u32string ToLower(std::u32string_view text);
// Number of code points.
size_t Length(std::string_view utf8);
// Replaces "{p}" by the p-th parameter; other placeholders stay.
std::string ReplaceParams(std::string text, const std::vector<std::string>& params);

}  // namespace game::text
