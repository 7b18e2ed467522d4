/*
 * Splits a multipart/form-data body held in memory into name and value pairs. ParseMultipartForm
 * takes the boundary from the content type with HeaderParameter, then walks the body part by part
 * and uses the same helper to find each part's name. Finished parts gather in a local list and
 * move to the caller's fields once the closing delimiter is met, so a failure halfway leaves those
 * fields untouched.
 */
#include "server/multipart.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace server {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter matters: std::tolower is undefined for the negative values a
  // signed char gives bytes above 127.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The value of parameter `key` in a header such as
// `form-data; name="picture_0"; filename="a.png"`, nullopt when absent.
std::optional<std::string> HeaderParameter(std::string_view header, std::string_view key) {
  size_t at = 0;
  while ((at = header.find(';', at)) != std::string_view::npos) {
    ++at;
    while (at < header.size() && header[at] == ' ') ++at;
    const size_t eq = header.find('=', at);
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string name = Lower(header.substr(at, eq - at));
    std::string value;
    size_t end = eq + 1;
    if (end < header.size() && header[end] == '"') {
      const size_t close = header.find('"', end + 1);
      if (close == std::string_view::npos) return std::nullopt;
      value = std::string(header.substr(end + 1, close - end - 1));
      // Going on after the closing quote keeps a ';' inside quotes from starting a new parameter:
      // name="a;b" yields a;b.
      end = close + 1;
    } else {
      const size_t semi = header.find(';', end);
      value = std::string(header.substr(end, semi == std::string_view::npos ? std::string_view::npos : semi - end));
      while (!value.empty() && value.back() == ' ') value.pop_back();
      end = semi == std::string_view::npos ? header.size() : semi;
    }
    // The name was lowercased and the key was not, so callers must pass the key in lower case.
    if (name == key) return value;
    at = end;
  }
  return std::nullopt;
}

}  // namespace

bool IsMultipartForm(const Request& req) {
  return Lower(req.HeaderOr("Content-Type")).starts_with("multipart/form-data");
}

bool ParseMultipartForm(std::string_view content_type, std::string_view body, Fields& out) {
  const auto boundary = HeaderParameter(content_type, "boundary");
  // RFC 2046 limits a boundary to 70 characters.
  if (!boundary || boundary->empty() || boundary->size() > 70) return false;
  const std::string delimiter = "--" + *boundary;
  if (!body.starts_with(delimiter)) return false;
  Fields parts;
  size_t at = delimiter.size();
  // On each pass, at stands just behind a delimiter: with boundary X the first pass starts at 3,
  // after --X.
  for (;;) {
    if (body.substr(at, 2) == "--") break;  // the closing delimiter
    if (body.substr(at, 2) != "\r\n") return false;
    at += 2;
    const size_t head_end = body.find("\r\n\r\n", at);
    if (head_end == std::string_view::npos) return false;
    std::optional<std::string> name;
    for (size_t line = at; line < head_end;) {
      const size_t eol = std::min(body.find("\r\n", line), head_end);
      const std::string_view header = body.substr(line, eol - line);
      const size_t colon = header.find(':');
      if (colon != std::string_view::npos && Lower(header.substr(0, colon)) == "content-disposition") {
        name = HeaderParameter(header.substr(colon + 1), "name");
      }
      line = eol + 2;
    }
    const size_t data = head_end + 4;
    // The line break before a delimiter belongs to the delimiter, so it stays out of the value; an
    // empty value gives next == data.
    const size_t next = body.find("\r\n" + delimiter, data);
    // Tested before the part is added: the 64th part still fits, a 65th fails the whole form.
    if (!name || next == std::string_view::npos || parts.size() == kMaxFormParts) return false;
    parts.emplace_back(*name, std::string(body.substr(data, next - data)));
    at = next + 2 + delimiter.size();
  }
  for (auto& p : parts) out.push_back(std::move(p));
  return true;
}

}  // namespace server
