/*
 * Keeps text secrets in one JSON file with a copy in memory. Get, Set and Delete take the mutex
 * and call Load, which reads the file on first use or after the data folder has changed. Set and
 * Delete edit a copy of the map, write it whole through Save and adopt it only if the write
 * succeeded. Load and Save take no lock themselves, so the caller must hold mutex_.
 */
#include "platform/secret_store.h"

#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include "platform/data_folder.h"
#include "platform/json_record.h"
#include "platform/log.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr unsigned kFileMode = 0600;
constexpr unsigned kFolderMode = 0700;

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
    // stray continuation byte gives 0 and is refused.
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    // Strips the length bits: for 0xC3 the mask 0x7f >> 2 is 0x1f, leaving 3. A following 0xA9
    // adds 0x29, which makes 0xE9.
    unsigned code = length == 1 ? c : c & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    // Indexed by length, to refuse overlong forms: 0xC0 0xAF decodes to 0x2F, below the 0x80 that
    // two bytes must reach. Surrogates and codes above 0x10ffff are refused too.
    static const unsigned minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < minimum[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

// Narrows the permissions of an existing path to `mode`.
void Tighten(const fs::path& path, unsigned mode, const char* what) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return;
  // Acts only on bits beyond `mode`: 0644 against 0600 leaves 0044 and is narrowed, while 0400
  // leaves nothing and stays as it is.
  if ((info.st_mode & 0777) & ~mode) {
    if (::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0)
      Log::Warning(std::string("Secret store: ") + what + " was readable by others; permissions narrowed");
    else
      Log::Error(std::string("Secret store: cannot narrow the permissions of the ") + what);
  }
}

}  // namespace

SecretStore& SecretStore::Shared() {
  static SecretStore store;
  return store;
}

void SecretStore::Reload() {
  std::lock_guard lock(mutex_);
  loaded_ = false;
  values_.clear();
}

void SecretStore::Load() {
  std::string root = DataFolder::Root().string();
  if (loaded_ && root == loadedRoot_) return;
  values_.clear();
  // Set before reading, so a missing or damaged file is not tried again on every call; Reload or
  // another root clears the way.
  loaded_ = true;
  loadedRoot_ = root;

  std::string error;
  auto folder = DataFolder::FullPath(kFolderName, &error);
  if (!folder) {
    Log::Error("Secret store: " + error);
    return;
  }
  fs::path file = *folder / kFileName;
  std::error_code code;
  // No file yet is the normal first run, so it is not logged.
  if (!fs::exists(file, code)) return;
  Tighten(*folder, kFolderMode, "folder");
  Tighten(file, kFileMode, "file");

  auto text = ReadWholeFile(file, &error);
  if (!text) {
    Log::Error("Secret store: the file cannot be read, starting empty");
    return;
  }
  auto json = ParseJson(*text);
  if (json.is_discarded() || !json.is_object()) {
    Log::Error("Secret store: the file is damaged, starting empty");
    return;
  }
  // Entries that are not strings are skipped, and the rest still load.
  for (const auto& [key, value] : json.items())
    if (value.is_string()) values_.emplace(key, value.get<std::string>());
}

bool SecretStore::Save(const std::map<std::string, std::string, std::less<>>& values) {
  std::string error;
  auto folder = DataFolder::FullPath(kFolderName, &error);
  if (!folder) {
    Log::Error("Secret store: " + error);
    return false;
  }
  std::error_code code;
  fs::create_directories(*folder, code);
  if (code) {
    Log::Error("Secret store: cannot create its folder: " + code.message());
    return false;
  }
  // create_directories is subject to the umask and leaves an existing folder's mode alone, so the
  // mode is set explicitly before any secret is written.
  if (::chmod(folder->c_str(), kFolderMode) != 0) {
    Log::Error("Secret store: cannot make its folder owner-only");
    return false;
  }
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, value] : values) json[key] = value;
  // With the default handler dump would throw on ill-formed UTF-8.
  std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!WriteFileAtomically(*folder / kFileName,
                           std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), kFileMode,
                           &error)) {
    Log::Error("Secret store: " + error);
    return false;
  }
  return true;
}

std::optional<std::string> SecretStore::Get(std::string_view key) {
  std::lock_guard lock(mutex_);
  Load();
  auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

bool SecretStore::Set(std::string_view key, std::string_view value) {
  // Checked up front because Save would replace ill-formed bytes, and a changed value would come
  // back later. The message leaves out both key and value.
  if (!IsValidUtf8(key) || !IsValidUtf8(value)) {
    Log::Error("Secret store: refused a key or value that is not UTF-8 text");
    return false;
  }
  std::lock_guard lock(mutex_);
  Load();
  // Work on a copy, so a failed Save leaves values_ untouched.
  auto values = values_;
  values[std::string(key)] = std::string(value);
  if (!Save(values)) return false;
  values_ = std::move(values);
  return true;
}

bool SecretStore::Delete(std::string_view key) {
  std::lock_guard lock(mutex_);
  Load();
  auto found = values_.find(key);
  // A key that is not there counts as deleted, without writing the file.
  if (found == values_.end()) return true;
  auto values = values_;
  values.erase(std::string(key));
  if (!Save(values)) return false;
  values_ = std::move(values);
  return true;
}

}  // namespace platform
