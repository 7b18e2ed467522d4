/*
 * Turns language values into names and codes, and the device's locale into a system language name.
 * Language and SystemLanguage are linked by number: SystemName casts one and looks the number up
 * in the names of the other, so their values must stay aligned. Lookups that find nothing give an
 * empty string, nullopt or UNKNOWN_SYSTEM_LANGUAGE, depending on the method.
 */
#include "game/core/language.h"

#include <cctype>

#include "platform/device.h"

namespace game {

std::string Languages::Name(Language language) { return std::string(EnumUtil::ToString(language)); }

std::string Languages::Code(Language language) {
  std::string code = Name(language);
  // The cast to unsigned char is needed because tolower has no defined result for other negative
  // values.
  for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return code;
}

std::string Languages::SystemName(Language language) { return SystemNameOfNumber(static_cast<int>(language)); }

std::string Languages::NativeName(Language language) {
  switch (language) {
    case Language::RU:
      return "Русский";
    case Language::EN:
      return "English";
    case Language::DE:
      return "Deutsch";
    case Language::FR:
      return "Français";
    case Language::ES:
      return "Español";
    case Language::PT:
      return "Português";
    case Language::IT:
      return "Italiano";
    case Language::IND:
      return "Bahasa Indonesia";
    case Language::FIN:
      return "Suomi";
    case Language::SE:
      return "Svenska";
    case Language::PL:
      return "Polski";
    case Language::TR:
      return "Türkçe";
    case Language::NO:
      return "Norsk";
  }
  // Reached only for a value outside the cases above, such as a number cast to Language.
  return SystemName(language);
}

// Searches All rather than casting, so a number that belongs to no game language gives nullopt.
std::optional<Language> Languages::FromNumber(int number) {
  for (Language l : All)
    if (static_cast<int>(l) == number) return l;
  return std::nullopt;
}

// Covers every entry of SystemLanguage, including languages that the game itself may not offer.
std::string Languages::SystemNameOfNumber(int number) {
  for (const auto& [name, value] : EnumNames<SystemLanguage>::entries)
    if (static_cast<int>(value) == number) return std::string(name);
  return {};
}

std::string Languages::SystemLanguageName() { return SystemLanguageNameOfLocale(platform::Device::SystemLocale()); }

std::string Languages::SystemLanguageNameOfLocale(std::string_view locale) {
  // The language part: up to the first '_', '-', '.' or '@'.
  std::string lang;
  for (char c : locale) {
    if (c == '_' || c == '-' || c == '.' || c == '@') break;
    lang += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // Each character before the separator added exactly one to lang, so its size is also where the
  // rest begins. For "pt_BR.UTF-8", lang is "pt" and rest is "_BR.UTF-8".
  std::string rest(locale.substr(lang.size()));
  for (char& c : rest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // An empty locale and the "C" and "POSIX" locales name no language.
  if (lang.empty() || lang == "c" || lang == "posix") return UNKNOWN_SYSTEM_LANGUAGE;
  if (lang == "zh") {
    // Chinese needs the region or script as well. "zh_TW" and "zh-Hant" give the traditional form,
    // the latter because rest is in upper case; "zh_CN" and a bare "zh" give the simplified one.
    const bool traditional = rest.find("TW") != std::string::npos || rest.find("HK") != std::string::npos ||
                             rest.find("HANT") != std::string::npos;
    return traditional ? "ChineseTraditional" : "ChineseSimplified";
  }
  // Several codes may share a name: "iw" and "in" are older codes for Hebrew and Indonesian, and
  // "nb", "nn" and "no" are all Norwegian.
  static const std::pair<const char*, const char*> kIso[] = {
      {"af", "Afrikaans"},     {"ar", "Arabic"},     {"eu", "Basque"},        {"be", "Belarusian"},
      {"bg", "Bulgarian"},     {"ca", "Catalan"},    {"cs", "Czech"},         {"da", "Danish"},
      {"nl", "Dutch"},         {"en", "English"},    {"et", "Estonian"},      {"fo", "Faroese"},
      {"fi", "Finnish"},       {"fr", "French"},     {"de", "German"},        {"el", "Greek"},
      {"he", "Hebrew"},        {"iw", "Hebrew"},     {"hu", "Hungarian"},     {"is", "Icelandic"},
      {"id", "Indonesian"},    {"in", "Indonesian"}, {"it", "Italian"},       {"ja", "Japanese"},
      {"ko", "Korean"},        {"lv", "Latvian"},    {"lt", "Lithuanian"},    {"nb", "Norwegian"},
      {"nn", "Norwegian"},     {"no", "Norwegian"},  {"pl", "Polish"},        {"pt", "Portuguese"},
      {"ro", "Romanian"},      {"ru", "Russian"},    {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"},
      {"bs", "SerboCroatian"}, {"sk", "Slovak"},     {"sl", "Slovenian"},     {"es", "Spanish"},
      {"sv", "Swedish"},       {"th", "Thai"},       {"tr", "Turkish"},       {"uk", "Ukrainian"},
      {"vi", "Vietnamese"},    {"hi", "Hindi"},
  };
  // The whole code must match, so the three-letter "fil" is not taken for "fi" and ends as
  // unknown.
  for (const auto& [iso, name] : kIso)
    if (lang == iso) return name;
  return UNKNOWN_SYSTEM_LANGUAGE;
}

}  // namespace game
