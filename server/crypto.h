#pragma once
// HMAC-SHA256 signed tokens, random bytes and hashing (OpenSSL libcrypto).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

std::string RandomHex(size_t bytes);  // throws std::runtime_error if the RNG fails
std::string Sha256Hex(std::string_view data);
std::string Base64urlEncode(std::string_view data);
// Unpadded base64url in its one canonical form only (unused low bits zero).
std::optional<std::string> Base64urlDecode(std::string_view text);

// What a token says about itself.
struct TokenClaims {
  std::string type;     // "id" (identity ID token) or "access" (backend access token)
  std::string subject;  // the uid for an ID token, the player id for an access token
  int64_t issued_at = 0;
  int64_t expires_at = 0;
};

// Token text: base64url(JSON claims) "." base64url(HMAC-SHA256(secret, first part)).
class TokenSigner {
 public:
  static constexpr const char* kIssuer = "pictora-server";
  explicit TokenSigner(std::string secret);
  ~TokenSigner();
  TokenSigner(const TokenSigner&) = delete;
  TokenSigner& operator=(const TokenSigner&) = delete;

  std::string Sign(const TokenClaims& claims) const;
  // The claims of a token whose signature, issuer and type are right and which
  // has not expired at `now`; nothing otherwise. The signature is compared in
  // constant time.
  std::optional<TokenClaims> Verify(std::string_view token, std::string_view expected_type, int64_t now) const;

 private:
  std::string Mac(std::string_view data) const;
  // HMAC-SHA256 with the key's inner and outer hash states computed once.
  struct Keyed;
  Keyed* keyed_;
};

}  // namespace server
