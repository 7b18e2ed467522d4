/*
 * Converts text between UTF-8 and UTF-32, lower-cases and counts its code points, and fills
 * numbered placeholders. DecodeUtf8At checks one sequence and reports failure to its caller, while
 * ToUtf32 walks a whole text and puts in U+FFFD where a sequence is broken. ToLower on UTF-8 and
 * Length both go through ToUtf32, so a replaced byte counts as one character there.
 */
#include "game/core/text_util.h"

#include "game/core/text_rules.h"

namespace game::text {

// The first byte is read before any length check, so at must be below utf8.size().
std::optional<DecodedChar> DecodeUtf8At(std::string_view utf8, size_t at) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(utf8[k]); };
  const unsigned char b0 = byte(at);
  char32_t cp = 0;
  size_t len = 0;
  if (b0 < 0x80) {
    return DecodedChar{b0, 1};
  } else if ((b0 & 0xE0) == 0xC0) {
    cp = b0 & 0x1F;
    len = 2;
  } else if ((b0 & 0xF0) == 0xE0) {
    cp = b0 & 0x0F;
    len = 3;
  } else if ((b0 & 0xF8) == 0xF0) {
    cp = b0 & 0x07;
    len = 4;
  } else {
    return std::nullopt;
  }
  if (at + len > utf8.size()) return std::nullopt;
  for (size_t k = 1; k < len; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(at + k) & 0x3F);
  }
  // C0 80 decodes to 0 in two bytes, below the 0x80 where two-byte forms begin, and is refused as
  // overlong.
  const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return DecodedChar{cp, len};
}

std::u32string ToUtf32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t extra;
    char32_t cp;
    if (c < 0x80) {
      out += c;
      ++i;
      continue;
    }
    if ((c >> 5) == 0x6) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c >> 4) == 0xE) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c >> 3) == 0x1E) {
      extra = 3;
      cp = c & 0x07;
    } else {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    // The index of the last continuation byte must lie inside the text: at i 4 of 5 bytes, a
    // two-byte lead fails.
    bool ok = i + extra < s.size();
    for (size_t k = 1; ok && k <= extra; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Just the lead byte is given up, so the bytes after it are read afresh: E2 41 gives U+FFFD
    // and then 'A'.
    if (!ok) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    out += cp;
    i += extra + 1;
  }
  return out;
}

std::string ToUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += "\xEF\xBF\xBD";
  }
  return out;
}

std::string ToUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) out += ToUtf8(c);
  return out;
}

std::u32string ToLower(std::u32string_view s) {
  std::u32string out(s);
  for (char32_t& c : out) c = SimpleLower(c);
  return out;
}

std::string ToLower(std::string_view utf8) { return ToUtf8(ToLower(ToUtf32(utf8))); }

size_t Length(std::string_view utf8) { return ToUtf32(utf8).size(); }

std::string ReplaceParams(std::string text, const std::vector<std::string>& params) {
  for (size_t p = 0; p < params.size(); ++p) {
    // The closing brace is part of the search, so {1} does not match the start of {10}.
    const std::string placeholder = "{" + std::to_string(p) + "}";
    std::string out;
    size_t from = 0, at;
    while ((at = text.find(placeholder, from)) != std::string::npos) {
      out.append(text, from, at - from);
      out += params[p];
      // Moves past the placeholder in the source text, so a value that contains its own
      // placeholder is not scanned again in this pass and the loop ends.
      from = at + placeholder.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  return text;
}

}  // namespace game::text
