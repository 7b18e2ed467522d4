#pragma once
// The game's thirteen languages. Each value carries the number of the
// platform's system-language value of the same language, so the two
// convert into each other by number. Forms:
//  - number: the preference "current_language";
//  - system-language name ("English"): the interface table, the image
//    folders and the word-table column;
//  - code (lower-case enumerator name, "en", "ind"): backend requests,
//    photo folders and flag sprites;
//  - enumerator name ("EN"): the language button's label.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "game/core/enum_util.h"

namespace game {

enum class Language {
  RU = 30,
  EN = 10,
  DE = 15,
  FR = 14,
  ES = 34,
  PT = 28,
  IT = 21,
  IND = 20,
  FIN = 13,
  SE = 35,
  PL = 27,
  TR = 37,
  NO = 26,
};

template <>
struct EnumNames<Language> {
  static constexpr std::array<std::pair<std::string_view, Language>, 13> entries{{
      {"RU", Language::RU},
      {"EN", Language::EN},
      {"DE", Language::DE},
      {"FR", Language::FR},
      {"ES", Language::ES},
      {"PT", Language::PT},
      {"IT", Language::IT},
      {"IND", Language::IND},
      {"FIN", Language::FIN},
      {"SE", Language::SE},
      {"PL", Language::PL},
      {"TR", Language::TR},
      {"NO", Language::NO},
  }};
};

// The platform's system-language values (the numbering of the big engines'
// SystemLanguage). The game's languages use the same numbers; the other
// values are what a device may report.
enum class SystemLanguage {
  Afrikaans = 0,
  Arabic = 1,
  Basque = 2,
  Belarusian = 3,
  Bulgarian = 4,
  Catalan = 5,
  Chinese = 6,
  Czech = 7,
  Danish = 8,
  Dutch = 9,
  English = 10,
  Estonian = 11,
  Faroese = 12,
  Finnish = 13,
  French = 14,
  German = 15,
  Greek = 16,
  Hebrew = 17,
  Hungarian = 18,
  Icelandic = 19,
  Indonesian = 20,
  Italian = 21,
  Japanese = 22,
  Korean = 23,
  Latvian = 24,
  Lithuanian = 25,
  Norwegian = 26,
  Polish = 27,
  Portuguese = 28,
  Romanian = 29,
  Russian = 30,
  SerboCroatian = 31,
  Slovak = 32,
  Slovenian = 33,
  Spanish = 34,
  Swedish = 35,
  Thai = 36,
  Turkish = 37,
  Ukrainian = 38,
  Vietnamese = 39,
  ChineseSimplified = 40,
  ChineseTraditional = 41,
  Unknown = 42,
  Hindi = 43,
};

template <>
struct EnumNames<SystemLanguage> {
  static constexpr std::array<std::pair<std::string_view, SystemLanguage>, 44> entries{{
      {"Afrikaans", SystemLanguage::Afrikaans},
      {"Arabic", SystemLanguage::Arabic},
      {"Basque", SystemLanguage::Basque},
      {"Belarusian", SystemLanguage::Belarusian},
      {"Bulgarian", SystemLanguage::Bulgarian},
      {"Catalan", SystemLanguage::Catalan},
      {"Chinese", SystemLanguage::Chinese},
      {"Czech", SystemLanguage::Czech},
      {"Danish", SystemLanguage::Danish},
      {"Dutch", SystemLanguage::Dutch},
      {"English", SystemLanguage::English},
      {"Estonian", SystemLanguage::Estonian},
      {"Faroese", SystemLanguage::Faroese},
      {"Finnish", SystemLanguage::Finnish},
      {"French", SystemLanguage::French},
      {"German", SystemLanguage::German},
      {"Greek", SystemLanguage::Greek},
      {"Hebrew", SystemLanguage::Hebrew},
      {"Hungarian", SystemLanguage::Hungarian},
      {"Icelandic", SystemLanguage::Icelandic},
      {"Indonesian", SystemLanguage::Indonesian},
      {"Italian", SystemLanguage::Italian},
      {"Japanese", SystemLanguage::Japanese},
      {"Korean", SystemLanguage::Korean},
      {"Latvian", SystemLanguage::Latvian},
      {"Lithuanian", SystemLanguage::Lithuanian},
      {"Norwegian", SystemLanguage::Norwegian},
      {"Polish", SystemLanguage::Polish},
      {"Portuguese", SystemLanguage::Portuguese},
      {"Romanian", SystemLanguage::Romanian},
      {"Russian", SystemLanguage::Russian},
      {"SerboCroatian", SystemLanguage::SerboCroatian},
      {"Slovak", SystemLanguage::Slovak},
      {"Slovenian", SystemLanguage::Slovenian},
      {"Spanish", SystemLanguage::Spanish},
      {"Swedish", SystemLanguage::Swedish},
      {"Thai", SystemLanguage::Thai},
      {"Turkish", SystemLanguage::Turkish},
      {"Ukrainian", SystemLanguage::Ukrainian},
      {"Vietnamese", SystemLanguage::Vietnamese},
      {"ChineseSimplified", SystemLanguage::ChineseSimplified},
      {"ChineseTraditional", SystemLanguage::ChineseTraditional},
      {"Unknown", SystemLanguage::Unknown},
      {"Hindi", SystemLanguage::Hindi},
  }};
};

struct Languages {
  // Every language in declaration order.
  static constexpr std::array<Language, 13> All{Language::RU, Language::EN, Language::DE,  Language::FR,  Language::ES,
                                                Language::PT, Language::IT, Language::IND, Language::FIN, Language::SE,
                                                Language::PL, Language::TR, Language::NO};
  // "RU", "IND".
  static std::string Name(Language language);
  // "ru", "ind".
  static std::string Code(Language language);
  // "Russian", "Indonesian".
  static std::string SystemName(Language language);
  // The language's name in itself ("Русский", "Bahasa Indonesia"), as a
  // reader of it looks for it in a list.
  static std::string NativeName(Language language);
  // The game's language with that number, if it is one of the thirteen.
  static std::optional<Language> FromNumber(int number);
  // The system-language name of a number ("Ukrainian" for 38), "" if none.
  static std::string SystemNameOfNumber(int number);

  static constexpr const char* UNKNOWN_SYSTEM_LANGUAGE = "Unknown";
  // The device's language as a system-language name ("Ukrainian"), from
  // the locale's language part; "Unknown" when the locale is unset, C or
  // POSIX, or names a language outside the platform's list.
  static std::string SystemLanguageName();
  // The same for a given locale text ("uk_UA.UTF-8", "pt-BR", "C").
  static std::string SystemLanguageNameOfLocale(std::string_view locale);
};

}  // namespace game
