#pragma once
// The game's own text rules, the same on every platform: Unicode's simple
// case mappings and white space (tables generated from Unicode's data files
// at build time), the decimal separator of a locale, and the plural
// categories of the game's languages.
#include <cstdint>
#include <string>
#include <string_view>

#include "game/core/language.h"

namespace game::text {

// The one-to-one case mappings of Unicode, without any language's rules: a
// letter whose mapping would take more than one character (German "ß") or
// that has none maps to itself.
char32_t SimpleLower(char32_t c);
char32_t SimpleUpper(char32_t c);

// Unicode's White_Space property.
bool IsWhiteSpace(char32_t c);

// The lower-case language part of a locale id: "tr" of "tr_TR", "pt" of
// "pt-BR", "" of "".
std::string LocaleLanguage(std::string_view localeId);

// The decimal separator numbers are written with in a locale ("de_DE",
// "en-ZA"; "" is en_US): that of its region where the region differs from
// the language, "." in a language the game does not know.
std::string_view DecimalSeparator(std::string_view localeId);

// A number's operands for the plural rules: its integer digits, the count
// of its visible fraction digits and those digits as a number ("1.50" is
// i 1, v 2, f 50).
struct PluralOperands {
  std::uint64_t i = 0;
  int v = 0;
  std::uint64_t f = 0;

  static PluralOperands Integer(std::int64_t n);
};

enum class PluralCategory { One, Few, Many, Other };

// The plural category of a number in one of the game's languages.
PluralCategory PluralCategoryOf(Language language, const PluralOperands& n);

}  // namespace game::text
