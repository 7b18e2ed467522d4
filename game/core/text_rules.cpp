/*
 * Maps characters between cases, tests for white space, picks a decimal mark for a locale and
 * sorts numbers into plural categories. The character functions search the tables of
 * unicode_tables.inc, which is included after the pair type its entries use. Both locale functions
 * go through SplitLocale, while PluralCategoryOf works on operands the caller supplies, for whole
 * numbers through PluralOperands::Integer. Nothing is kept between calls, so they may come in any
 * order.
 */
#include "game/core/text_rules.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <iterator>

namespace game::text {

namespace {

// An entry of a case table is a character and its mapping; an entry of the white space table is
// the first and last character of a range, both included.
struct CodePointPair {
  char32_t first, second;
};

#include "unicode_tables.inc"

template <size_t N>
char32_t MapBy(const CodePointPair (&table)[N], char32_t c) {
  // The binary search needs the table in ascending order of first. It stops at the first entry not
  // below c, which may belong to a later character, hence the equality test; a character without
  // an entry comes back unchanged.
  const auto* at = std::lower_bound(std::begin(table), std::end(table), c,
                                    [](const CodePointPair& p, char32_t key) { return p.first < key; });
  return at != std::end(table) && at->first == c ? at->second : c;
}

}  // namespace

char32_t SimpleLower(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 32 : c;
  return MapBy(kSimpleLower, c);
}

char32_t SimpleUpper(char32_t c) {
  if (c < 0x80) return c >= U'a' && c <= U'z' ? c - 32 : c;
  return MapBy(kSimpleUpper, c);
}

bool IsWhiteSpace(char32_t c) {
  return std::any_of(std::begin(kWhiteSpace), std::end(kWhiteSpace),
                     [c](const CodePointPair& range) { return c >= range.first && c <= range.second; });
}

namespace {

// The parts of a locale id: "sr_Latn_RS.UTF-8" is language "sr", region "RS".
struct LocaleParts {
  std::string language, region;
};

LocaleParts SplitLocale(std::string_view localeId) {
  // Cuts the next part off the front of localeId but leaves its separator there, so the loop below
  // can tell a further subtag from an encoding after '.' or a modifier after '@', where it stops.
  auto subtag = [&localeId] {
    const std::string_view tag = localeId.substr(0, localeId.find_first_of("_-.@"));
    localeId.remove_prefix(tag.size());
    return tag;
  };
  LocaleParts parts;
  for (const char c : subtag()) parts.language += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The region: the next subtag of two letters or three digits (a script
  // subtag such as "Latn" may stand before it).
  while (!localeId.empty() && (localeId.front() == '_' || localeId.front() == '-')) {
    localeId.remove_prefix(1);
    const std::string_view tag = subtag();
    if (tag.size() == 2 || (tag.size() == 3 && tag.find_first_not_of("0123456789") == std::string_view::npos)) {
      for (const char c : tag) parts.region += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      break;
    }
  }
  return parts;
}

}  // namespace

std::string LocaleLanguage(std::string_view localeId) { return SplitLocale(localeId).language; }

std::string_view DecimalSeparator(std::string_view localeId) {
  if (localeId.empty()) return ".";
  const LocaleParts locale = SplitLocale(localeId);
  struct Rule {
    std::string_view language, separator;
    // The regions whose numbers take the other mark of the two.
    std::initializer_list<std::string_view> otherRegions;
  };
  static const Rule kRules[] = {
      {"en", ".", {"AT", "BE", "DE", "DK", "FI", "NL", "SE", "SI", "ZA"}},
      {"de", ",", {"CH", "LI"}},
      {"es", ",", {"419", "BR", "BZ", "CU", "DO", "GT", "HN", "MX", "NI", "PA", "PE", "PR", "SV", "US"}},
      {"it", ",", {"CH"}},
      {"ru", ",", {}},
      {"fr", ",", {}},
      {"pt", ",", {}},
      {"id", ",", {}},
      {"in", ",", {}},
      {"fi", ",", {}},
      {"sv", ",", {}},
      {"pl", ",", {}},
      {"tr", ",", {}},
      {"nb", ",", {}},
      {"nn", ",", {}},
      {"no", ",", {}},
  };
  for (const Rule& rule : kRules) {
    if (rule.language != locale.language) continue;
    // de_CH finds the German row, whose mark is a comma, and its region is listed, so the result
    // is a point; de_AT is not listed and keeps the comma.
    const bool other =
        std::find(rule.otherRegions.begin(), rule.otherRegions.end(), locale.region) != rule.otherRegions.end();
    if (!other) return rule.separator;
    return rule.separator == "." ? "," : ".";
  }
  return ".";
}

// Negating in unsigned arithmetic avoids signed overflow: the lowest 64-bit value yields 2^63.
// Both fraction operands are zero, which marks a whole number.
PluralOperands PluralOperands::Integer(std::int64_t n) {
  // The magnitude, also of the most negative value.
  return {n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n), 0, 0};
}

PluralCategory PluralCategoryOf(Language language, const PluralOperands& n) {
  const bool integer = n.v == 0;
  const std::uint64_t mod10 = n.i % 10, mod100 = n.i % 100;
  // Accepts 1 and also 1.0 (v 1, f 0), which is why 1.0 is One in Spanish but Other in English.
  const bool exactlyOne = n.i == 1 && n.f == 0;
  // The compact "million" form of French, Spanish, Italian and Portuguese.
  const bool million = integer && n.i != 0 && n.i % 1000000 == 0;
  // Russian and Polish: 2-4, 22-24, ... but not 12-14.
  const bool few = integer && mod10 >= 2 && mod10 <= 4 && !(mod100 >= 12 && mod100 <= 14);
  switch (language) {
    case Language::RU:
      if (integer && mod10 == 1 && mod100 != 11) return PluralCategory::One;
      if (few) return PluralCategory::Few;
      // Whole numbers such as 5, 11 or 20 are Many; 1.5 has v 1, fails each integer test and ends
      // as Other.
      if (integer && (mod10 == 0 || mod10 >= 5 || (mod100 >= 11 && mod100 <= 14))) return PluralCategory::Many;
      return PluralCategory::Other;
    case Language::PL:
      if (integer && n.i == 1) return PluralCategory::One;
      if (few) return PluralCategory::Few;
      // 21 is One in Russian but Many here, because a last digit of 1 gives One just for the
      // number 1 itself.
      if (integer && ((n.i != 1 && mod10 <= 1) || mod10 >= 5 || (mod100 >= 12 && mod100 <= 14)))
        return PluralCategory::Many;
      return PluralCategory::Other;
    case Language::EN:
    case Language::DE:
    case Language::FIN:
    case Language::SE:
      return integer && n.i == 1 ? PluralCategory::One : PluralCategory::Other;
    case Language::IT:
      if (integer && n.i == 1) return PluralCategory::One;
      return million ? PluralCategory::Many : PluralCategory::Other;
    case Language::ES:
      if (exactlyOne) return PluralCategory::One;
      return million ? PluralCategory::Many : PluralCategory::Other;
    case Language::FR:
    case Language::PT:
      // Looks at the integer digits alone, so 0 and 1.5 are One too.
      if (n.i <= 1) return PluralCategory::One;
      return million ? PluralCategory::Many : PluralCategory::Other;
    case Language::TR:
    case Language::NO:
      return exactlyOne ? PluralCategory::One : PluralCategory::Other;
    case Language::IND:
      return PluralCategory::Other;
  }
  return PluralCategory::Other;
}

}  // namespace game::text
