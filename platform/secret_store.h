#pragma once
// The secret store: tokens and credentials in an owner-only file of the
// data folder.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Secrets (the backend token, identity credentials) kept apart from the
// preference file: "secrets/secrets.json" in the data folder, the folder
// owner-only (0700) and the file 0600, replaced atomically on every change.
// Values never reach the log. Safe to call from any thread.
class SecretStore {
 public:
  static constexpr const char* kFolderName = "secrets";
  static constexpr const char* kFileName = "secrets.json";

  std::optional<std::string> Get(std::string_view key);
  // Values must be valid UTF-8 (tokens and credentials are).
  // Each returns false (with an error line) when the file could not be
  // written; the change is then not kept, in memory either.
  [[nodiscard]] bool Set(std::string_view key, std::string_view value);
  [[nodiscard]] bool Delete(std::string_view key);

  // Forgets what was read, so the next call reads the file again.
  void Reload();

  static SecretStore& Shared();

 private:
  // Reads the file once per data folder; a file that cannot be read is
  // logged and the store starts empty.
  void Load();
  [[nodiscard]] bool Save(const std::map<std::string, std::string, std::less<>>& values);

  std::mutex mutex_;
  bool loaded_ = false;
  std::string loadedRoot_;
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace platform
