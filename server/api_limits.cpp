// The rate limits as the endpoints spend them: who the client is, and the
// refusal when a limit is reached.
#include "server/api_common.h"

#include <algorithm>

namespace server {

std::string_view ClientAddress(const Request& req, const std::vector<std::string>& trusted_proxies) {
  if (trusted_proxies.empty() ||
      std::find(trusted_proxies.begin(), trusted_proxies.end(), req.peer) == trusted_proxies.end()) {
    return req.peer;
  }
  // The proxy appends the address it took the connection from: the last
  // one is the only one not written by the client itself.
  const std::string* forwarded = req.Header("X-Forwarded-For");
  if (!forwarded) return req.peer;
  std::string_view last(*forwarded);
  if (const size_t comma = last.rfind(','); comma != std::string_view::npos) last = last.substr(comma + 1);
  const size_t b = last.find_first_not_of(" \t");
  if (b == std::string_view::npos) return req.peer;
  last = last.substr(b, last.find_last_not_of(" \t") - b + 1);
  return last;
}

void Spend(RateLimiter& limiter, std::string_view key, const Clock& clock) {
  if (const auto wait = limiter.Take(key, clock.Now())) throw TooManyRequests{*wait};
}

}  // namespace server
