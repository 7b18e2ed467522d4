#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Secrets (the backend token, identity credentials) kept apart from the
// preference file: "secrets/secrets.json" in the data folder, the folder
// owner-only (0700) and the file 0600, replaced atomically on every change.
// Values never reach the log.
class SecretStore {
 public:
  static constexpr const char* FOLDER_NAME = "secrets";
  static constexpr const char* FILE_NAME = "secrets.json";

  std::optional<std::string> Get(std::string_view key);
  // Values must be valid UTF-8 (tokens and credentials are).
  bool Set(std::string_view key, std::string_view value);
  bool Delete(std::string_view key);

  // Forgets what was read, so the next call reads the file again.
  void Reload();

  static SecretStore& Shared();

 private:
  bool Load();
  bool Save(const std::map<std::string, std::string, std::less<>>& values);

  bool _loaded = false;
  std::string _loadedRoot;
  std::map<std::string, std::string, std::less<>> _values;
};

}  // namespace platform
