// The game's own text rules against ICU's, which the game used before: case
// mapping in every culture of the game for every letter of its alphabets
// and its words (and every letter Unicode can case), white space, UTF-8
// validity, plural categories and decimal separators. ICU is linked into
// this test alone.
#include <gtest/gtest.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "game/content/words_data_manager.h"
#include "game/core/text_rules.h"
#include "game/core/text_util.h"
#include "game/gameplay/text_case.h"

namespace game {
namespace {

// The ICU locale of each of the game's languages.
constexpr std::pair<Language, const char*> kLanguages[] = {
    {Language::RU, "ru"}, {Language::EN, "en"}, {Language::DE, "de"},  {Language::FR, "fr"},  {Language::ES, "es"},
    {Language::PT, "pt"}, {Language::IT, "it"}, {Language::IND, "id"}, {Language::FIN, "fi"}, {Language::SE, "sv"},
    {Language::PL, "pl"}, {Language::TR, "tr"}, {Language::NO, "nb"},
};

// Gives the code point in upper-case hex without padding: 0xDF becomes "U+DF". Utf8Validity relies
// on the prefix being two characters long, since it cuts it off to show bare bytes.
std::string Hex(char32_t c) {
  std::ostringstream out;
  out << "U+" << std::hex << std::uppercase << static_cast<unsigned>(c);
  return out.str();
}

// A file that can't be opened gives an empty string and no error, so a wrong assets path for the
// two tables shows up later, in the check on the number of letters.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every character of the alphabets and of the word tables the game ships.
std::set<char32_t> ContentLetters() {
  const std::filesystem::path assets = PICTORA_SOURCE_ASSETS_DIR;
  std::string text = ReadFile(assets / "alphabets.csv") + ReadFile(assets / "WordsLocalization.csv");
  // The folder is read without its subfolders and in no fixed order, which doesn't matter because
  // the letters end up in a set.
  for (const auto& entry : std::filesystem::directory_iterator(assets / "levels"))
    if (entry.path().extension() == ".csv") text += ReadFile(entry.path());
  const std::u32string letters = text::ToUtf32(text);
  return {letters.begin(), letters.end()};
}

// The letter case as the game took it from ICU: the full mapping in the
// culture where it is one letter, else the sharp s's capital or the simple
// mapping.
char32_t IcuCase(char32_t letter, bool upper, const icu::Locale& locale) {
  // The mapping is done on a string because a full mapping may give several letters. The capital
  // of U+0149 is two code points, so the simple mapping answers, which leaves it as it is. U+0130
  // in lower case is one "i" in Turkish but two code points in English, where the simple mapping
  // gives "i".
  icu::UnicodeString one(static_cast<UChar32>(letter));
  upper ? one.toUpper(locale) : one.toLower(locale);
  if (one.countChar32() == 1) return static_cast<char32_t>(one.char32At(0));
  if (upper && letter == U'\u00DF') return U'\u1E9E';
  const auto c = static_cast<UChar32>(letter);
  return static_cast<char32_t>(upper ? u_toupper(c) : u_tolower(c));
}

TEST(TextRulesAgainstIcu, SimpleCaseAndWhiteSpaceForEveryCodePoint) {
  // Stops after 20 differing code points, so that a broken table doesn't flood the log with a
  // failure for each one.
  int differences = 0;
  for (char32_t c = 0; c <= 0x10FFFF && differences < 20; ++c) {
    const auto u = static_cast<UChar32>(c);
    if (text::SimpleLower(c) != static_cast<char32_t>(u_tolower(u)) ||
        text::SimpleUpper(c) != static_cast<char32_t>(u_toupper(u)) ||
        text::IsWhiteSpace(c) != static_cast<bool>(u_isUWhiteSpace(u))) {
      ADD_FAILURE() << Hex(c);
      ++differences;
    }
  }
}

TEST(TextRulesAgainstIcu, CultureCaseOfEveryCasedLetter) {
  std::set<char32_t> letters = ContentLetters();
  // Guards against assets that were not found or read: with next to no letters from them the test
  // would still pass on ICU's cased letters alone. It stands before the culture is changed, so its
  // early return leaves nothing to restore.
  ASSERT_GT(letters.size(), 200u);
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_CASEMAPPED)) letters.insert(c);
  // The culture is shared by the whole process, so it is put back at the end for the tests that
  // follow. The loops between use no ASSERT, which would return before that.
  const std::string saved = TextCase::CurrentCulture();
  // The game's cultures, those of the languages sharing Turkish's i, one
  // whose full mappings differ (Lithuanian) and the default.
  for (const char* culture : {"ru_RU", "en_US", "de_DE", "fr_FR", "es_ES", "pt_BR", "it_IT", "id_ID", "fi_FI", "sv_SE",
                              "pl_PL", "tr_TR", "nb_NO", "az_AZ", "lt_LT", ""}) {
    SCOPED_TRACE(culture);
    TextCase::SetCurrentCulture(culture);
    // The empty culture is held to the results of en_US.
    const icu::Locale locale(*culture ? culture : "en_US");
    int differences = 0;
    for (char32_t c : letters) {
      // Counted anew for each culture and looked at once per letter, so both cases of a letter are
      // reported together and the count can reach 21.
      if (differences >= 20) break;
      for (const bool upper : {false, true}) {
        const char32_t ours = upper ? TextCase::ToUpper(c) : TextCase::ToLower(c);
        if (ours != IcuCase(c, upper, locale)) {
          ADD_FAILURE() << (upper ? "upper " : "lower ") << Hex(c);
          ++differences;
        }
      }
    }
  }
  TextCase::SetCurrentCulture(saved);
}

// A word is valid UTF-8 to the game exactly where it is to ICU: every
// sequence of one to three bytes, and four-byte ones around each lead byte.
TEST(TextRulesAgainstIcu, Utf8Validity) {
  auto icuValid = [](const std::string& bytes) {
    // The loop has no step of its own: U8_NEXT moves the position past the sequence it read and
    // sets the code point negative when it is ill-formed. For C3 A9 it runs once, gives U+E9 and
    // leaves the position at 2.
    for (int32_t at = 0, n = static_cast<int32_t>(bytes.size()); at < n;) {
      UChar32 c = 0;
      U8_NEXT(bytes.data(), at, n, c);
      if (c < 0) return false;
    }
    return true;
  };
  auto ours = [](const std::string& bytes) {
    // RefuseWord may refuse a word for other reasons too; those count as valid here, so the
    // message must match this text exactly. If its wording changed, every ill-formed sequence
    // would be reported as a difference.
    return WordsDataManager::RefuseWord(bytes, "") != std::optional<std::string>("it is not valid UTF-8");
  };
  int differences = 0;
  auto check = [&](std::string bytes) {
    if (differences < 20 && ours(bytes) != icuValid(bytes)) {
      std::string shown;
      // The bytes are taken as unsigned char; a signed one from 0x80 up would be sign-extended and
      // shown as a huge number.
      for (unsigned char b : bytes) shown += Hex(b).substr(2) + " ";
      ADD_FAILURE() << shown;
      ++differences;
    }
  };
  // Zero bytes are left out. A third byte is tried from lead E0 up, about two million strings,
  // because a lower lead takes at most one continuation byte. From F0 up the third of four bytes
  // stays at 80 and the last is the lowest continuation byte, the highest, or a letter that can't
  // continue a sequence.
  for (int a = 1; a < 256; ++a) {
    check({static_cast<char>(a)});
    for (int b = 1; b < 256; ++b) {
      check({static_cast<char>(a), static_cast<char>(b)});
      if (a >= 0xE0)
        for (int c = 1; c < 256; ++c) check({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
      if (a >= 0xF0)
        for (const char d : {'\x80', '\xBF', 'x'}) check({static_cast<char>(a), static_cast<char>(b), '\x80', d});
    }
  }
}

// Gives the keywords ICU's select() returns, so the two can be compared as text. ICU's "zero" and
// "two" have no counterpart here and would show as differences, as would "?".
const char* CategoryName(text::PluralCategory category) {
  switch (category) {
    case text::PluralCategory::One:
      return "one";
    case text::PluralCategory::Few:
      return "few";
    case text::PluralCategory::Many:
      return "many";
    case text::PluralCategory::Other:
      return "other";
  }
  return "?";
}

TEST(TextRulesAgainstIcu, PluralCategoriesOfIntegersAndFractions) {
  for (const auto& [language, id] : kLanguages) {
    SCOPED_TRACE(id);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(id);
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, status));
    ASSERT_TRUE(U_SUCCESS(status));
    // Builds the number from its whole part, its count of fraction digits and those digits as an
    // integer: 2, 2, 25 is 2.25 and 2, 2, 5 is 2.05. It is formatted with exactly that many digits
    // because trailing zeros count in plural rules: English has "one" for 1 but "other" for 1.0. A
    // failure stays in the shared status, which the caller checks after each call.
    auto icuCategory = [&](std::uint64_t i, int v, std::uint64_t f) {
      double value = static_cast<double>(i);
      if (v > 0) value += static_cast<double>(f) / (v == 1 ? 10.0 : 100.0);
      const auto formatted = icu::number::NumberFormatter::withLocale(locale)
                                 .precision(icu::number::Precision::minMaxFraction(v, v))
                                 .formatDouble(value, status);
      std::string name;
      rules->select(formatted, status).toUTF8String(name);
      return name;
    };
    std::vector<std::uint64_t> integers;
    for (std::uint64_t i = 0; i <= 1000; ++i) integers.push_back(i);
    // Round millions have a category of their own in some languages; 1000001 is the neighbour that
    // must not fall into it.
    for (std::uint64_t i : {1000000u, 1000001u, 2000000u, 10000000u}) integers.push_back(i);
    int differences = 0;
    for (std::uint64_t i : integers) {
      if (differences >= 20) break;
      // Whole numbers, then with one and two fraction digits for the small
      // ones ("1.0", "1.5", "2.25").
      const int maxDigits = i <= 30 || i % 100 <= 1 ? 2 : 0;
      // A small number such as 5 is tried in 1 + 10 + 100 = 111 forms, 57 in one. 1000001 gets the
      // fractions too, since its remainder by 100 is 1.
      for (int v = 0; v <= maxDigits; ++v) {
        for (std::uint64_t f = 0; f < (v == 0 ? 1u : v == 1 ? 10u : 100u); ++f) {
          const std::string expected = icuCategory(i, v, f);
          ASSERT_TRUE(U_SUCCESS(status));
          if (CategoryName(text::PluralCategoryOf(language, {i, v, f})) != expected) {
            ADD_FAILURE() << i << " with " << v << " fraction digits " << f << ": ICU says " << expected;
            ++differences;
          }
        }
      }
    }
    // Plural rules work on the absolute value, so -1 must come out as 1 does, and -21 as 21, which
    // is "one" in Russian.
    for (int n : {-1, -2, -5, -21}) {
      std::string expected;
      rules->select(static_cast<int32_t>(n)).toUTF8String(expected);
      EXPECT_EQ(CategoryName(text::PluralCategoryOf(language, text::PluralOperands::Integer(n))), expected) << n;
    }
  }
}

TEST(TextRulesAgainstIcu, DecimalSeparatorOfEveryLocaleOfTheGamesLanguages) {
  int32_t count = 0;
  const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
  int checked = 0;
  auto icuSeparator = [](const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(icu::Locale(*id ? id : "en_US"), status);
    std::string separator;
    symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(separator);
    return separator;
  };
  // Language codes as ICU may report them: "in" is the older code of Indonesian, and Norwegian
  // appears as "nb", "nn" and "no".
  const std::set<std::string> known = {"ru", "en", "de", "fr", "es", "pt", "it", "id",
                                       "in", "fi", "sv", "pl", "tr", "nb", "nn", "no"};
  for (int32_t k = 0; k < count; ++k) {
    if (!known.count(locales[k].getLanguage())) continue;
    std::string id = locales[k].getName();
    std::string dashed = id;
    std::replace(dashed.begin(), dashed.end(), '_', '-');
    // Both spellings must give the same answer, "pt_BR" and "pt-BR". An id without an underscore
    // is simply checked twice.
    for (const std::string& form : {id, dashed}) {
      EXPECT_EQ(text::DecimalSeparator(form), icuSeparator(form.c_str())) << form;
      ++checked;
    }
  }
  // Fails when ICU offers too few locales for the loop to prove anything. Both spellings are
  // counted, so this asks for more than 200 locales.
  EXPECT_GT(checked, 400);
  // Forms the list above need not contain: no id at all, older language codes, unusual letter
  // case, a numeric region, an encoding suffix and a script between language and region. For
  // "de_ch" the region must count despite its case, as Switzerland writes a point where Germany
  // writes a comma.
  for (const char* id : {"", "in_ID", "no_NO", "nn_NO", "de_ch", "es_419", "TR_tr", "sv_SE.UTF-8", "de_Latn_CH"})
    EXPECT_EQ(text::DecimalSeparator(id), icuSeparator(id)) << id;
}

}  // namespace
}  // namespace game
