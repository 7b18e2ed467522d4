#include "game/gameplay/text_case.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <unordered_map>

#include "platform/device.h"

namespace game {

namespace {

struct Culture {
  std::string id;
  icu::Locale locale;
  bool loaded = false;
  // Letters already mapped in this culture (the pool asks for the same few
  // letters again and again).
  std::unordered_map<char32_t, char32_t> lower, upper;
};

Culture& State() {
  static Culture culture;
  if (!culture.loaded) {
    culture.loaded = true;
    culture.id = platform::Device::SystemLocale();
    culture.locale = icu::Locale(culture.id.empty() ? "en_US" : culture.id.c_str());
  }
  return culture;
}

enum class Direction { Lower, Upper };

char32_t MapWithIcu(char32_t letter, Direction direction) {
  icu::UnicodeString one(static_cast<UChar32>(letter));
  if (direction == Direction::Lower)
    one.toLower(State().locale);
  else
    one.toUpper(State().locale);
  if (one.countChar32() == 1) return static_cast<char32_t>(one.char32At(0));
  // The full mapping grew or vanished: keep one letter per character. The
  // sharp s grows into "SS" and has no simple capital, yet among capitals it
  // must not stand as a small letter: its capital form is U+1E9E.
  if (direction == Direction::Upper && letter == U'\u00DF') return U'\u1E9E';
  return static_cast<char32_t>(direction == Direction::Lower ? u_tolower(static_cast<UChar32>(letter))
                                                             : u_toupper(static_cast<UChar32>(letter)));
}

char32_t MapOne(char32_t letter, Direction direction) {
  // Plain ASCII outside the letter "i" maps the same in every culture.
  if (letter < 0x80 && letter != U'i' && letter != U'I') {
    if (direction == Direction::Lower && letter >= U'A' && letter <= U'Z') return letter + 32;
    if (direction == Direction::Upper && letter >= U'a' && letter <= U'z') return letter - 32;
    return letter;
  }
  auto& cache = direction == Direction::Lower ? State().lower : State().upper;
  auto it = cache.find(letter);
  if (it != cache.end()) return it->second;
  const char32_t mapped = MapWithIcu(letter, direction);
  if (cache.size() < 4096) cache.emplace(letter, mapped);
  return mapped;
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
  c.locale = icu::Locale(c.id.empty() ? "en_US" : c.id.c_str());
  c.lower.clear();
  c.upper.clear();
}

const std::string& TextCase::CurrentCulture() { return State().id; }

std::u32string TextCase::ToLower(std::u32string_view text) { return MapAll(text, Direction::Lower); }
std::u32string TextCase::ToUpper(std::u32string_view text) { return MapAll(text, Direction::Upper); }
std::string TextCase::ToLower(std::string_view utf8) { return U32ToUtf8(ToLower(Utf8ToU32(utf8))); }
std::string TextCase::ToUpper(std::string_view utf8) { return U32ToUtf8(ToUpper(Utf8ToU32(utf8))); }
char32_t TextCase::ToLower(char32_t letter) { return MapOne(letter, Direction::Lower); }
char32_t TextCase::ToUpper(char32_t letter) { return MapOne(letter, Direction::Upper); }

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
  size_t i = 0;
  const size_t n = utf8.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(utf8[k]); };
  while (i < n) {
    unsigned char b0 = byte(i);
    char32_t cp = 0;
    size_t len = 0;
    if (b0 < 0x80) {
      cp = b0;
      len = 1;
    } else if ((b0 & 0xE0) == 0xC0) {
      cp = b0 & 0x1F;
      len = 2;
    } else if ((b0 & 0xF0) == 0xE0) {
      cp = b0 & 0x0F;
      len = 3;
    } else if ((b0 & 0xF8) == 0xF0) {
      cp = b0 & 0x07;
      len = 4;
    }
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
               (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (!ok) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string TextCase::U32ToUtf8(char32_t c) {
  std::string out;
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = U'\uFFFD';
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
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
    if (c != 0) out += U32ToUtf8(c);
  }
  return out;
}

}  // namespace game
