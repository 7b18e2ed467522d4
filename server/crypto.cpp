/*
 * Signs and checks tokens with HMAC-SHA256, on top of hex and base64url helpers. Sign joins the
 * claims into a payload, encodes it and appends the encoded MAC of that encoded text. Verify goes
 * backwards, comparing the MAC before it decodes or parses any claim. The constructor prepares two
 * keyed hash states that later calls only copy, so one signer can serve several threads, each with
 * its own working context.
 */
#include "server/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include "server/parse_number.h"

namespace server {

namespace {
constexpr char kHex[] = "0123456789abcdef";
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string ToHex(const unsigned char* data, size_t n) {
  std::string out(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = kHex[data[i] >> 4];
    out[2 * i + 1] = kHex[data[i] & 15];
  }
  return out;
}

// The inverse of kB64, built from it so that the two cannot disagree; -1 marks a character outside
// the alphabet.
struct B64Table {
  signed char v[256];
  B64Table() {
    for (auto& x : v) x = -1;
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kB64[i])] = static_cast<signed char>(i);
  }
};
const B64Table kB64Table;

// The cast matters where char is signed: a byte above 127 would otherwise be a negative index.
int B64Value(char c) { return kB64Table.v[static_cast<unsigned char>(c)]; }
}  // namespace

// The result has two characters per byte, so 8 bytes give 16.
std::string RandomHex(size_t bytes) {
  std::string buf(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(buf.data()), static_cast<int>(bytes)) != 1) {
    throw std::runtime_error("random generator failed");
  }
  return ToHex(reinterpret_cast<const unsigned char*>(buf.data()), bytes);
}

std::string Sha256Hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  return ToHex(md, len);
}

std::string Base64urlEncode(std::string_view data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  // Three bytes make 24 bits, written as four 6-bit characters from the top down. The condition
  // adds to i instead of subtracting from the size, which would wrap for input under 2 bytes.
  for (; i + 2 < data.size(); i += 3) {
    const uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  // Without padding, one byte left over gives 2 characters and two give 3; the low bits that no
  // byte fills are zero, as Base64urlDecode demands.
  if (i + 1 == data.size()) {
    const uint32_t v = p[i] << 16;
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
  } else if (i + 2 == data.size()) {
    const uint32_t v = (p[i] << 16) | (p[i + 1] << 8);
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
  }
  return out;
}

std::optional<std::string> Base64urlDecode(std::string_view text) {
  // One character over a multiple of four carries only 6 bits, too few for a byte, so no encoding
  // has that length.
  if (text.size() % 4 == 1) return std::nullopt;
  // Every request's token is decoded: written into a buffer sized once.
  std::string out(text.size() * 3 / 4, '\0');
  size_t n = 0;
  uint32_t acc = 0;
  int bits = 0;
  // Bits gather in acc and a byte leaves as soon as 8 are there; older bits shift out of the top
  // harmlessly. "QQ" is 16 and 16, so acc is 1040: the byte is 1040 >> 4 = 65, and the 4 bits left
  // are zero. "QR" gives 1041, leaves a 1 and is refused.
  for (char c : text) {
    const int v = B64Value(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[n++] = static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // The bits of the last character beyond the last byte must be zero: else
  // several texts would decode to the same bytes, and a signature could be
  // altered and still verify.
  if ((acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  out.resize(n);
  return out;
}

struct TokenSigner::Keyed {
  EVP_MD* md = nullptr;
  EVP_MD_CTX* inner = nullptr;  // SHA-256 after (key ^ ipad)
  EVP_MD_CTX* outer = nullptr;  // SHA-256 after (key ^ opad)
};

TokenSigner::TokenSigner(std::string secret) : keyed_(new Keyed) {
  keyed_->md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (!keyed_->md) throw std::runtime_error("SHA-256 is not available");
  // The block size of SHA-256. HMAC zero-pads a shorter key to it and hashes a longer one first,
  // which is why key starts as zeros.
  constexpr size_t kBlock = 64;
  unsigned char key[kBlock] = {};
  if (secret.size() > kBlock) {
    unsigned int len = 0;
    EVP_Digest(secret.data(), secret.size(), key, &len, keyed_->md, nullptr);
  } else {
    std::copy(secret.begin(), secret.end(), key);
  }
  unsigned char ipad[kBlock], opad[kBlock];
  for (size_t i = 0; i < kBlock; ++i) {
    ipad[i] = key[i] ^ 0x36;
    opad[i] = key[i] ^ 0x5c;
  }
  keyed_->inner = EVP_MD_CTX_new();
  keyed_->outer = EVP_MD_CTX_new();
  // Each pad fills exactly one hash block, so these states already hold the compressed key and Mac
  // never needs the key itself.
  if (!keyed_->inner || !keyed_->outer || EVP_DigestInit_ex(keyed_->inner, keyed_->md, nullptr) != 1 ||
      EVP_DigestUpdate(keyed_->inner, ipad, kBlock) != 1 ||
      EVP_DigestInit_ex(keyed_->outer, keyed_->md, nullptr) != 1 ||
      EVP_DigestUpdate(keyed_->outer, opad, kBlock) != 1) {
    throw std::runtime_error("HMAC set-up failed");
  }
  // OPENSSL_cleanse is used because a compiler may drop a plain memset of buffers that are about
  // to go out of use.
  OPENSSL_cleanse(key, sizeof key);
  OPENSSL_cleanse(ipad, sizeof ipad);
  OPENSSL_cleanse(opad, sizeof opad);
  OPENSSL_cleanse(secret.data(), secret.size());
}

// The signer owns the states alone, as copying is deleted; the OpenSSL free functions accept null.
TokenSigner::~TokenSigner() {
  EVP_MD_CTX_free(keyed_->inner);
  EVP_MD_CTX_free(keyed_->outer);
  EVP_MD_free(keyed_->md);
  delete keyed_;
}

// Computes H(key ^ opad, H(key ^ ipad, data)) by continuing copies of the prepared states. The
// keyed contexts are only read. The working context is shared by all signers on a thread, which
// works because each half begins by overwriting it with a copy.
std::string TokenSigner::Mac(std::string_view data) const {
  struct Ctx {
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    ~Ctx() { EVP_MD_CTX_free(c); }
  };
  thread_local Ctx work;
  unsigned char inner[EVP_MAX_MD_SIZE], out[EVP_MAX_MD_SIZE];
  unsigned int inner_len = 0, out_len = 0;
  if (!work.c || EVP_MD_CTX_copy_ex(work.c, keyed_->inner) != 1 ||
      EVP_DigestUpdate(work.c, data.data(), data.size()) != 1 || EVP_DigestFinal_ex(work.c, inner, &inner_len) != 1 ||
      EVP_MD_CTX_copy_ex(work.c, keyed_->outer) != 1 || EVP_DigestUpdate(work.c, inner, inner_len) != 1 ||
      EVP_DigestFinal_ex(work.c, out, &out_len) != 1) {
    throw std::runtime_error("HMAC failed");
  }
  return std::string(reinterpret_cast<const char*>(out), out_len);
}

// The claims travel as "iss|typ|sub|iat|exp|nonce" (base64url), a form that
// is checked without a JSON parser on every request.
std::string TokenSigner::Sign(const TokenClaims& claims) const {
  // A bar inside a claim would shift the fields that Verify splits on.
  if (claims.type.find('|') != std::string::npos || claims.subject.find('|') != std::string::npos) {
    throw std::invalid_argument("token claims must not hold '|'");
  }
  const std::string payload = std::string(kIssuer) + "|" + claims.type + "|" + claims.subject + "|" +
                              std::to_string(claims.issued_at) + "|" + std::to_string(claims.expires_at) + "|" +
                              RandomHex(8);
  // The MAC covers the encoded text, so Verify can check it on the bytes as received. The random
  // last field makes tokens with equal claims differ.
  const std::string body = Base64urlEncode(payload);
  return body + "." + Base64urlEncode(Mac(body));
}

std::optional<TokenClaims> TokenSigner::Verify(std::string_view token, std::string_view expected_type,
                                               int64_t now) const {
  // The cap bounds the decoding and hashing spent on a token before its signature is known.
  if (token.empty() || token.size() > 4096) return std::nullopt;
  const size_t dot = token.find('.');
  if (dot == std::string_view::npos || token.find('.', dot + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view body = token.substr(0, dot);
  const auto given = Base64urlDecode(token.substr(dot + 1));
  if (!given) return std::nullopt;
  const std::string expected = Mac(body);
  // The sizes are compared first because CRYPTO_memcmp reads the same length from both sides.
  if (given->size() != expected.size() || CRYPTO_memcmp(given->data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  const auto payload = Base64urlDecode(body);
  if (!payload) return std::nullopt;
  std::string_view parts[6];
  // The parts are views into payload, so the claims returned below are copied out as strings.
  std::string_view rest = *payload;
  for (int i = 0; i < 6; ++i) {
    const size_t bar = rest.find('|');
    // Fields 0 to 4 must end in a bar and field 5 must not, so both five and seven fields are
    // refused.
    if ((i < 5) == (bar == std::string_view::npos)) return std::nullopt;
    parts[i] = rest.substr(0, bar);
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  }
  const auto iat = ParseNumber<int64_t>(parts[3]);
  const auto exp = ParseNumber<int64_t>(parts[4]);
  // The type check keeps an "id" token from passing where "access" is expected, though the same
  // key signs both.
  if (parts[0] != kIssuer || parts[1] != expected_type || parts[2].empty() || !iat || !exp) return std::nullopt;
  // The expiry second itself is already too late: a token with exp 1000 is good at 999 and refused
  // at 1000.
  if (now >= *exp) return std::nullopt;
  return TokenClaims{std::string(parts[1]), std::string(parts[2]), *iat, *exp};
}

}  // namespace server
