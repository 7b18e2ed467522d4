#pragma once
// Identity and token rules: the claims of the tokens the service signs and
// the player a bearer token names. Knows nothing of requests or storage.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/crypto.h"

namespace server {

constexpr int kIdTokenLifetime = 3600;     // seconds
constexpr int kAccessTokenLifetime = 900;  // seconds

TokenClaims IdTokenClaims(const std::string& uid, int64_t now);
TokenClaims AccessTokenClaims(int64_t player, int64_t now, int lifetime = kAccessTokenLifetime);

// The player named by an "Authorization" header value "Bearer <access token>"
// whose token is valid at `now`; nullopt otherwise.
std::optional<int64_t> BearerPlayer(const TokenSigner& signer, std::string_view authorization, int64_t now);

}  // namespace server
