/*
 * Fills in the claims for the two kinds of token and reads a player id back from a bearer header.
 * The access token's subject is the id in decimal, which BearerPlayer parses again after the
 * signer has verified the token.
 */
#include "server/core_identity.h"

#include <charconv>

namespace server {

TokenClaims IdTokenClaims(const std::string& uid, int64_t now) {
  return TokenClaims{"id", uid, now, now + kIdTokenLifetime};
}

TokenClaims AccessTokenClaims(int64_t player, int64_t now, int lifetime) {
  return TokenClaims{"access", std::to_string(player), now, now + lifetime};
}

std::optional<int64_t> BearerPlayer(const TokenSigner& signer, std::string_view authorization, int64_t now) {
  constexpr std::string_view kPrefix = "Bearer ";
  if (authorization.size() <= kPrefix.size() || authorization.substr(0, kPrefix.size()) != kPrefix) {
    return std::nullopt;
  }
  const auto claims = signer.verify(authorization.substr(kPrefix.size()), "access", now);
  if (!claims) return std::nullopt;
  int64_t id = 0;
  const std::string& s = claims->subject;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), id);
  // The whole subject must be a positive number: "12x" stops early and is refused, and "-5" parses
  // but fails the last test.
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || id <= 0) return std::nullopt;
  return id;
}

}  // namespace server
