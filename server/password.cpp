/*
 * Hashes and checks passwords with libsodium's Argon2id, each entry point making sure first that
 * the library has started.
 */
#include "server/password.h"

#include <sodium.h>

#include <stdexcept>

namespace server {

namespace {
void StartSodium() {
  // sodium_init returns 1 when it has already run, so calling it before each use is fine and only
  // a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}
}  // namespace

std::string HashPassword(std::string_view password) {
  StartSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("out of memory hashing a password");
  }
  return out;
}

bool VerifyPassword(const std::string& stored, std::string_view password) {
  StartSodium();
  // libsodium's check would also accept its older Argon2i strings; the prefix limits it to
  // Argon2id.
  if (!stored.starts_with("$argon2id$")) return false;
  return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

void VerifyNoPassword(std::string_view password) {
  static const std::string kNobody = HashPassword("no operator has this password");
  static_cast<void>(VerifyPassword(kNobody, password));  // only its time counts
}

}  // namespace server
