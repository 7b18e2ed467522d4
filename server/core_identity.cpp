/*
 * Fills the claims that TokenSigner signs, and goes the other way for a request: header value to
 * token, token to claims, subject to player id.
 */
#include "server/core_identity.h"

#include "server/parse_number.h"

namespace server {

TokenClaims IdTokenClaims(const std::string& uid, int64_t now) {
  return TokenClaims{"id", uid, now, now + kIdTokenLifetime};
}

TokenClaims AccessTokenClaims(int64_t player, int64_t now, int lifetime) {
  return TokenClaims{"access", std::to_string(player), now, now + lifetime};
}

std::optional<int64_t> BearerPlayer(const TokenSigner& signer, std::string_view authorization, int64_t now) {
  constexpr std::string_view kPrefix = "Bearer ";
  // The prefix alone is refused too, since no token follows it.
  if (authorization.size() <= kPrefix.size() || authorization.substr(0, kPrefix.size()) != kPrefix) {
    return std::nullopt;
  }
  const auto claims = signer.Verify(authorization.substr(kPrefix.size()), "access", now);
  if (!claims) return std::nullopt;
  // The subject is the decimal text AccessTokenClaims wrote; zero and negative ids are refused.
  const auto id = ParseNumber<int64_t>(claims->subject);
  if (!id || *id <= 0) return std::nullopt;
  return id;
}

}  // namespace server
