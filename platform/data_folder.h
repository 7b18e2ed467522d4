#pragma once
// The game's data folder (paths kept inside one root, atomic writes) and
// whole-file helpers for paths of any place.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The game's persistent data folder. Every file operation takes a path
// relative to the root; an absolute path, or one whose ".." steps leave the
// root, is refused. Failures are values (false / std::nullopt plus an
// optional error text), never exceptions.
class DataFolder {
 public:
  // Sets the root (the program's --data-dir). An empty path restores the
  // default: $XDG_DATA_HOME/pictora-quest, else ~/.local/share/pictora-quest.
  static void SetRoot(const std::filesystem::path& root);
  static std::filesystem::path Root();
  static std::filesystem::path DefaultRoot();

  // Creates the root when missing and proves it can hold a file. On failure
  // `error` gets a message naming the folder and the reason.
  [[nodiscard]] static bool EnsureWritable(std::string* error = nullptr);

  static bool Exists(std::string_view relative);
  [[nodiscard]] static std::optional<std::uint64_t> Length(std::string_view relative, std::string* error = nullptr);
  [[nodiscard]] static std::optional<std::vector<std::uint8_t>> ReadBytes(std::string_view relative,
                                                                          std::string* error = nullptr);
  [[nodiscard]] static std::optional<std::string> ReadText(std::string_view relative, std::string* error = nullptr);

  // Atomic replacement: temporary file in the same folder, fsync, rename.
  // Missing parent folders are created. `errorNumber` gets the system's
  // error code of a failed write (ENOSPC: the storage is full).
  [[nodiscard]] static bool WriteBytes(std::string_view relative, std::span<const std::uint8_t> bytes,
                                       std::string* error = nullptr, int* errorNumber = nullptr);
  [[nodiscard]] static bool WriteText(std::string_view relative, std::string_view text, std::string* error = nullptr,
                                      int* errorNumber = nullptr);

  // Deletes a file (or an empty folder). Deleting what is not there succeeds.
  [[nodiscard]] static bool Delete(std::string_view relative, std::string* error = nullptr);
  // Creates a folder and its parents; an existing folder is fine.
  [[nodiscard]] static bool CreateFolder(std::string_view relative, std::string* error = nullptr);

  // The absolute path of a relative one, or nullopt when it is refused.
  [[nodiscard]] static std::optional<std::filesystem::path> FullPath(std::string_view relative,
                                                                     std::string* error = nullptr);
};

// Writes `bytes` to `path` atomically (temporary file in the same folder,
// fsync, rename, fsync of the folder) with the given permission bits. A
// failed write leaves no temporary file and the old file as it was;
// `errorNumber` gets the system's error code. Safe from any thread.
[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                       unsigned mode, std::string* error = nullptr, int* errorNumber = nullptr);

// Says that a write to the device's storage is committed. In the browser the
// data folder lives in memory and this copies it to IndexedDB (whole files,
// in one IndexedDB transaction); on the desktop the write is on disk already.
// Atomic writes and deletions here call it; so does any other writer (the
// preference store's database) after each commit.
void StorageCommitted();

// Test hook standing in for a failing disk: while set, every atomic write
// asks it (with the target path and byte count) before writing; a non-zero
// system error code it returns fails that write as the system would (ENOSPC
// for a full disk). Empty by default.
using WriteFault = std::function<int(const std::filesystem::path& path, std::size_t bytes)>;
void SetWriteFaultForTesting(WriteFault fault);

// Reads a whole file; nullopt (and `error`) when it cannot be read.
[[nodiscard]] std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace platform
