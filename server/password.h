#pragma once
// Console operators' passwords: Argon2id (libsodium), a memory-hard hash
// kept in libsodium's self-describing string form (algorithm, cost, salt).
#include <string>
#include <string_view>

namespace server {

// The stored form of `password`. Throws std::runtime_error when libsodium
// cannot start or runs out of memory.
std::string HashPassword(std::string_view password);
// Whether `password` is the one `stored` was made from; false also for a
// stored text that is no Argon2id hash.
[[nodiscard]] bool VerifyPassword(const std::string& stored, std::string_view password);
// Spends the time a verification takes, for a name that has no password, so
// that the answer's delay does not tell which names exist.
void VerifyNoPassword(std::string_view password);

}  // namespace server
