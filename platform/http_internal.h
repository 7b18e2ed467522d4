#pragma once
// What the two sides of HTTP (libcurl on the desktop, fetch() in the
// browser) share: header text helpers and the checks every request passes
// before it is sent.
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"

namespace platform::http_detail {

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
// Without surrounding blanks and line ends.
std::string_view Trim(std::string_view text);

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;
};

// An address's scheme and host; none when it is malformed. Each side
// parses with its own tools.
std::optional<UrlParts> ParseUrl(const std::string& url);

// Why `request` (its address parsed into `parts`, none when malformed) must
// not be sent: an unsupported address, a bearer token over plain HTTP to
// another machine, a bad method or header. Nothing when it may go.
std::optional<std::string> Refusal(const HttpRequest& request, const std::optional<UrlParts>& parts);

}  // namespace platform::http_detail
