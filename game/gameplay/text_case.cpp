/*
 * Changes letter case one code point at a time under a single culture shared by the whole program,
 * and converts between UTF-8 and UTF-32. The UTF-8 versions decode, map each character and encode
 * again, so both directions pass through MapOne. The culture is consulted at every mapping, so a
 * folded text kept from before SetCurrentCulture may not match one folded after it.
 */
#include "game/gameplay/text_case.h"

#include "game/core/text_rules.h"
#include "game/core/text_util.h"
#include "platform/device.h"

namespace game {

namespace {

struct Culture {
  std::string id;
  // Turkish and Azerbaijani: "i" and "I" are two letters, dotted "i" with
  // capital "İ" and dotless "ı" with capital "I".
  bool dottedI = false;
};

bool HasDottedI(std::string_view localeId) {
  const std::string language = text::LocaleLanguage(localeId);
  return language == "tr" || language == "az" || language == "tur" || language == "aze";
}

// The system locale is read on the first call, even when that call comes from SetCurrentCulture,
// which then overwrites it.
Culture& State() {
  static Culture culture = [] {
    Culture c;
    c.id = platform::Device::SystemLocale();
    c.dottedI = HasDottedI(c.id);
    return c;
  }();
  return culture;
}

enum class Direction { Lower, Upper };

// The culture's exception is tested before the general table: "I" lowers to U+0131 when dottedI is
// set and goes through SimpleLower otherwise.
char32_t MapOne(char32_t letter, Direction direction) {
  if (direction == Direction::Lower) {
    if (letter == U'I' && State().dottedI) return U'\u0131';
    return text::SimpleLower(letter);
  }
  if (letter == U'i' && State().dottedI) return U'\u0130';
  // The sharp s has no one-letter capital in Unicode's mappings (it grows
  // into "SS"), yet among capitals it must not stand as a small letter: its
  // capital form is U+1E9E.
  if (letter == U'\u00DF') return U'\u1E9E';
  return text::SimpleUpper(letter);
}

std::u32string MapAll(std::u32string_view text, Direction direction) {
  std::u32string out(text);
  for (char32_t& c : out) c = MapOne(c, direction);
  return out;
}

}  // namespace

void TextCase::SetCurrentCulture(std::string_view localeId) {
  Culture& c = State();
  c.id = std::string(localeId);
  c.dottedI = HasDottedI(c.id);
}

const std::string& TextCase::CurrentCulture() { return State().id; }

std::u32string TextCase::ToLower(std::u32string_view text) { return MapAll(text, Direction::Lower); }
std::u32string TextCase::ToUpper(std::u32string_view text) { return MapAll(text, Direction::Upper); }
std::string TextCase::ToLower(std::string_view utf8) { return U32ToUtf8(ToLower(Utf8ToU32(utf8))); }
std::string TextCase::ToUpper(std::string_view utf8) { return U32ToUtf8(ToUpper(Utf8ToU32(utf8))); }
char32_t TextCase::ToLower(char32_t letter) { return MapOne(letter, Direction::Lower); }
char32_t TextCase::ToUpper(char32_t letter) { return MapOne(letter, Direction::Upper); }

// Outside Turkish, dotless U+0131 goes up to "I" and down to "i", so it equals "i"; lowering alone
// would keep the two apart.
char32_t TextCase::Fold(char32_t letter) { return ToLower(ToUpper(letter)); }

std::u32string TextCase::Fold(std::u32string_view text) {
  std::u32string out(text);
  for (char32_t& c : out) c = Fold(c);
  return out;
}

bool TextCase::EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return Fold(Utf8ToU32(a)) == Fold(Utf8ToU32(b));
}

std::u32string TextCase::Utf8ToU32(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto decoded = text::DecodeUtf8At(utf8, i);
    out.push_back(decoded ? decoded->codePoint : U'\uFFFD');
    // A bad byte moves the index by one, so the loop ends on any input and decoding resumes at the
    // next byte.
    i += decoded ? decoded->length : 1;
  }
  return out;
}

std::string TextCase::U32ToUtf8(char32_t c) {
  std::string out;
  // Surrogates and values above 0x10FFFF have no UTF-8 form, so they are replaced before the
  // length is chosen.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = U'\uFFFD';
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+0131 gives 0xC0 | 4 and 0x80 | 0x31, the bytes C4 B1.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

std::string TextCase::U32ToUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // Zero characters are left out, so the text can hold fewer letters than the input; the
    // one-letter overload does write a zero byte.
    if (c != 0) out += U32ToUtf8(c);
  }
  return out;
}

}  // namespace game
