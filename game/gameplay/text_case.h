#pragma once
// Letter case of answer words and pool letters. Lower- and upper-casing
// follow the current culture (so Turkish "i" upper-cases to dotted "İ" and
// "I" lower-cases to dotless "ı"), and always keep one letter per
// character: Unicode's simple case mappings, never the full ones that grow
// (German "ß" to "SS"; its capital here is "ẞ"). Slot i of the answer row
// therefore always matches character i of the answer.
//
// Letters are Unicode code points (char32_t); texts at the boundaries are
// UTF-8. Invalid UTF-8 bytes turn into U+FFFD, never into a crash.
#include <string>
#include <string_view>

namespace game {

class TextCase {
 public:
  // The culture is a locale id ("en_US", "tr_TR"). By default it is the
  // system locale of the device, read on first use.
  static void SetCurrentCulture(std::string_view localeId);
  static const std::string& CurrentCulture();

  static std::u32string ToLower(std::u32string_view text);
  static std::u32string ToUpper(std::u32string_view text);
  static std::string ToLower(std::string_view utf8);
  static std::string ToUpper(std::string_view utf8);
  static char32_t ToLower(char32_t letter);
  static char32_t ToUpper(char32_t letter);

  // The form in which letters are compared: the lower case of the upper
  // case, so that a letter compares equal to the label it is shown with.
  // In most cultures that is the lower case; in one whose upper case merges
  // two letters (dotless and dotted i both showing "I" outside Turkish),
  // the two compare equal, as the player cannot tell them apart.
  static char32_t Fold(char32_t letter);
  static std::u32string Fold(std::u32string_view text);

  // Equal after folding both in the current culture: only case is ignored,
  // every other difference counts.
  static bool EqualsIgnoreCase(std::string_view a, std::string_view b);

  static std::u32string Utf8ToU32(std::string_view utf8);
  static std::string U32ToUtf8(std::u32string_view text);
  static std::string U32ToUtf8(char32_t letter);
};

}  // namespace game
