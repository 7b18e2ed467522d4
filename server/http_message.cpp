/*
 * Gives requests and responses their header and parameter lookups, and decodes form text into
 * fields. Header names match without regard to case, parameter names exactly. ParseForm splits the
 * text first and passes each piece through PercentDecode.
 */
#include "server/http_message.h"

#include <strings.h>

namespace server {

namespace {
bool SameName(std::string_view a, std::string_view b) {
  // A string_view need not end in a zero byte, so the equal size bounds the comparison.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Returns the first match as a pointer into the request's own list, valid only while that list is
// unchanged.
const std::string* Request::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (SameName(k, name)) return &v;
  }
  return nullptr;
}

std::string Request::HeaderOr(std::string_view name, std::string_view fallback) const {
  const std::string* v = Header(name);
  // A header that is present but empty gives the empty value, not the fallback.
  return v ? *v : std::string(fallback);
}

const std::string* Request::Param(std::string_view name) const {
  for (const auto& [k, v] : params) {
    if (k == name) return &v;
  }
  return nullptr;
}

void Response::SetHeader(std::string name, std::string value) {
  for (auto& [k, v] : headers) {
    if (SameName(k, name)) {
      // Keeps the position and spelling of the name already there.
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

void Response::SetContent(std::string content, std::string type) {
  body = std::move(content);
  content_type = std::move(type);
}

// Clears out before reading, so text must not be a view into it. On false, out may hold the part
// decoded so far.
bool PercentDecode(std::string_view text, bool plus_is_space, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must be present: "%41" gives "A", while "%4" fails.
      if (i + 2 >= text.size()) return false;
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return true;
}

bool ParseForm(std::string_view text, Fields& out) {
  // Collected apart, so a bad escape leaves out untouched; success appends to what it already
  // holds.
  Fields parsed;
  while (!text.empty()) {
    const size_t amp = text.find('&');
    const std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (pair.empty()) continue;
    // Splitting before decoding lets %26 and %3D stand for data. Only the first '=' divides, so
    // "a=b=c" gives key "a" with value "b=c", and a pair without one gets an empty value.
    const size_t eq = pair.find('=');
    std::string key, value;
    if (!PercentDecode(pair.substr(0, eq), true, key)) return false;
    if (eq != std::string_view::npos && !PercentDecode(pair.substr(eq + 1), true, value)) return false;
    parsed.emplace_back(std::move(key), std::move(value));
  }
  for (auto& f : parsed) out.push_back(std::move(f));
  return true;
}

}  // namespace server
