/*
 * Maps relative paths into one root folder and does whole-file reads, atomic writes and deletions
 * there. Operations that take a relative path first pass it through Resolve, which refuses bad
 * ones and joins the rest to the current root. Reads then go on to ReadWholeFile, writes to
 * CreateFolders and WriteFileAtomically. The root override and the test fault are the shared
 * state, each behind its own mutex and copied out before use. Successful atomic writes and
 * deletions end in StorageCommitted, which matters only in the browser build.
 */
#include "platform/data_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#ifdef __EMSCRIPTEN__
extern "C" void pictora_storage_sync();  // platform/web/pictora_library.js
#endif

namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "pictora-quest";
constexpr unsigned kFileMode = 0644;

std::mutex& RootMutex() {
  static std::mutex mutex;
  return mutex;
}

// An empty path means that no override is set and Root() falls back to DefaultRoot(). Touch it
// only while holding RootMutex().
fs::path& RootOverride() {
  static fs::path root;
  return root;
}

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string ErrnoText(int code) { return std::strerror(code); }

// HOME wins when it is set and not empty; otherwise the password database is asked. An empty
// result means neither knows a home, and DefaultRoot then uses the temporary folder.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

// Resolves a relative path against the root; refuses escapes.
std::optional<fs::path> Resolve(std::string_view relative, bool allowRoot, std::string* error) {
  // The system calls take C strings and would stop at the NUL, so the path opened would differ
  // from the one checked here.
  if (relative.find('\0') != std::string_view::npos) {
    SetError(error, "Path contains a NUL character");
    return std::nullopt;
  }
  fs::path path{std::string(relative)};
  if (path.has_root_directory() || path.has_root_name() || path.is_absolute()) {
    SetError(error, "Absolute path refused: " + std::string(relative));
    return std::nullopt;
  }
  // Normalising first makes one look at the first element enough: "saves/../a.txt" becomes "a.txt"
  // and passes, while "a/../../b" becomes "../b" and is refused.
  fs::path normal = path.lexically_normal();
  if (!normal.empty() && *normal.begin() == "..") {
    SetError(error, "Path leaves the data folder: " + std::string(relative));
    return std::nullopt;
  }
  // An empty input stays empty and "a/.." normalises to ".", so both forms have to count as the
  // root.
  bool isRoot = normal.empty() || normal == ".";
  if (isRoot && !allowRoot) {
    SetError(error, "Path names the data folder itself: \"" + std::string(relative) + "\"");
    return std::nullopt;
  }
  fs::path root = DataFolder::Root();
  return isRoot ? root : root / normal;
}

// write() may take fewer bytes than asked: of 100 bytes it may take 60, and the next turn sends
// the remaining 40. On false, errno still holds the cause for the caller's message.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool CreateFolders(const fs::path& folder, std::string* error) {
  std::error_code code;
  fs::create_directories(folder, code);
  if (code) {
    SetError(error, "Cannot create folder " + folder.string() + ": " + code.message());
    return false;
  }
  // Checked separately so that true means a folder really stands there, not merely that creation
  // reported no error.
  if (!fs::is_directory(folder, code)) {
    SetError(error, "Not a folder: " + folder.string());
    return false;
  }
  return true;
}

std::mutex& FaultMutex() {
  static std::mutex mutex;
  return mutex;
}

WriteFault& Fault() {
  static WriteFault fault;
  return fault;
}

// Copies the hook under the lock and calls it after release, so a hook may itself call
// SetWriteFaultForTesting without deadlock. Zero means no fault.
int InjectedFault(const fs::path& path, std::size_t bytes) {
  WriteFault fault;
  {
    std::lock_guard lock(FaultMutex());
    fault = Fault();
  }
  return fault ? fault(path, bytes) : 0;
}

}  // namespace

void StorageCommitted() {
#ifdef __EMSCRIPTEN__
  pictora_storage_sync();
#endif
}

void SetWriteFaultForTesting(WriteFault fault) {
  std::lock_guard lock(FaultMutex());
  Fault() = std::move(fault);
}

bool WriteFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes, unsigned mode, std::string* error,
                         int* errorNumber) {
  if (errorNumber) *errorNumber = 0;
  fs::path folder = path.parent_path();
  // A bare name such as "a.txt" has no parent; with "." the temporary file becomes "./.a.txt.tmp-"
  // plus a random ending. It must sit in the target's folder because rename() cannot cross file
  // systems.
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    if (errorNumber) *errorNumber = errno;
    SetError(error, "Cannot write " + path.string() + ": " + ErrnoText(errno));
    return false;
  }
  // Cleanup for failures while the descriptor is still open. errno is saved first because close()
  // and unlink() may overwrite it.
  auto fail = [&](const char* step) {
    int code = errno;
    if (errorNumber) *errorNumber = code;
    ::close(fd);
    ::unlink(pattern.c_str());
    SetError(error, "Cannot write " + path.string() + " (" + step + "): " + ErrnoText(code));
    return false;
  };
  // mkostemp creates the file readable and writable by its owner only; fchmod sets the requested
  // bits exactly, unaffected by the umask.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail("chmod");
  // Asked after the temporary file exists and reported through errno, so an injected fault takes
  // the same cleanup path as a real write error.
  if (int injected = InjectedFault(path, bytes.size())) {
    errno = injected;
    return fail("write");
  }
  if (!WriteAll(fd, bytes.data(), bytes.size())) return fail("write");
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // pointing at incomplete content.
  if (::fsync(fd) != 0) return fail("fsync");
  // Does not use fail(), which would close the descriptor a second time; by then another thread
  // could have been given the same number.
  if (::close(fd) != 0) {
    int code = errno;
    if (errorNumber) *errorNumber = code;
    ::unlink(pattern.c_str());
    SetError(error, "Cannot write " + path.string() + " (close): " + ErrnoText(code));
    return false;
  }
  if (::rename(pattern.c_str(), path.c_str()) != 0) {
    int code = errno;
    if (errorNumber) *errorNumber = code;
    ::unlink(pattern.c_str());
    SetError(error, "Cannot write " + path.string() + " (rename): " + ErrnoText(code));
    return false;
  }
  // Make the rename itself durable.
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place here, so failing to open the folder does not turn the write
  // into a failure.
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  StorageCommitted();
  return true;
}

std::optional<std::string> ReadWholeFile(const fs::path& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "Cannot read " + path.string() + ": " + ErrnoText(errno));
    return std::nullopt;
  }
  struct stat info {};
  // Opening a folder read-only succeeds, so it is caught here to give a clear message before any
  // read.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    SetError(error, "Cannot read " + path.string() + ": it is a folder");
    return std::nullopt;
  }
  std::string content;
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      SetError(error, "Cannot read " + path.string() + ": " + ErrnoText(code));
      return std::nullopt;
    }
    // Zero bytes means end of file. An empty file therefore yields an empty string, not nullopt.
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

void DataFolder::SetRoot(const fs::path& root) {
  std::lock_guard lock(RootMutex());
  std::error_code code;
  // Made absolute at once, so a later change of the working directory does not move the root. If
  // that fails, the path is kept as given, only normalised.
  fs::path absolute = root.empty() ? fs::path{} : fs::absolute(root, code);
  RootOverride() = code ? root.lexically_normal() : absolute.lexically_normal();
}

fs::path DataFolder::DefaultRoot() {
  // Relative XDG values are to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return fs::path(xdg) / kFolderName;
  std::string home = HomeFolder();
  if (home.empty()) return fs::temp_directory_path() / kFolderName;
  return fs::path(home) / ".local" / "share" / kFolderName;
}

// Returns a copy, so the result stays valid when another thread changes the root. Without an
// override the environment is read again on each call.
fs::path DataFolder::Root() {
  {
    std::lock_guard lock(RootMutex());
    if (!RootOverride().empty()) return RootOverride();
  }
  return DefaultRoot();
}

bool DataFolder::EnsureWritable(std::string* error) {
  fs::path root = Root();
  std::string reason;
  if (!CreateFolders(root, &reason)) {
    SetError(error, "The data folder " + root.string() + " cannot be created: " + reason);
    return false;
  }
  static const std::uint8_t probe[] = {'o', 'k'};
  // The probe goes through the same atomic write as real files, so creating, syncing and renaming
  // in this folder are all tried out. An existing file of this name is replaced and then removed.
  fs::path probePath = root / ".write-probe";
  if (!WriteFileAtomically(probePath, probe, kFileMode, &reason)) {
    SetError(error, "The data folder " + root.string() + " is not writable: " + reason);
    return false;
  }
  ::unlink(probePath.c_str());
  return true;
}

std::optional<fs::path> DataFolder::FullPath(std::string_view relative, std::string* error) {
  return Resolve(relative, true, error);
}

// A refused path and a failed lookup both read as false. The root itself may be asked about, with
// "" or ".".
bool DataFolder::Exists(std::string_view relative) {
  auto path = Resolve(relative, true, nullptr);
  if (!path) return false;
  std::error_code code;
  return fs::exists(*path, code);
}

std::optional<std::uint64_t> DataFolder::Length(std::string_view relative, std::string* error) {
  auto path = Resolve(relative, false, error);
  if (!path) return std::nullopt;
  std::error_code code;
  auto size = fs::file_size(*path, code);
  if (code) {
    SetError(error, "Cannot get the length of " + path->string() + ": " + code.message());
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(size);
}

// The string holds the file's bytes unchanged; they are copied into the vector, so a large file is
// briefly in memory twice.
std::optional<std::vector<std::uint8_t>> DataFolder::ReadBytes(std::string_view relative, std::string* error) {
  auto text = ReadText(relative, error);
  if (!text) return std::nullopt;
  return std::vector<std::uint8_t>(text->begin(), text->end());
}

std::optional<std::string> DataFolder::ReadText(std::string_view relative, std::string* error) {
  auto path = Resolve(relative, false, error);
  if (!path) return std::nullopt;
  return ReadWholeFile(*path, error);
}

bool DataFolder::WriteBytes(std::string_view relative, std::span<const std::uint8_t> bytes, std::string* error,
                            int* errorNumber) {
  // Cleared first, so a refused path or a folder that cannot be made returns false with 0 here. A
  // non-zero value comes from the atomic write itself.
  if (errorNumber) *errorNumber = 0;
  auto path = Resolve(relative, false, error);
  if (!path) return false;
  // For "saves/slot.json" this makes the root and "saves" when missing, so a first write needs no
  // earlier EnsureWritable.
  if (!CreateFolders(path->parent_path(), error)) return false;
  return WriteFileAtomically(*path, bytes, kFileMode, error, errorNumber);
}

bool DataFolder::WriteText(std::string_view relative, std::string_view text, std::string* error, int* errorNumber) {
  return WriteBytes(relative, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error,
                    errorNumber);
}

bool DataFolder::Delete(std::string_view relative, std::string* error) {
  auto path = Resolve(relative, false, error);
  if (!path) return false;
  std::error_code code;
  // remove() reports a missing file through its return value, not through the error code, which is
  // why deleting nothing counts as success.
  fs::remove(*path, code);
  if (code) {
    SetError(error, "Cannot delete " + path->string() + ": " + code.message());
    return false;
  }
  StorageCommitted();
  return true;
}

bool DataFolder::CreateFolder(std::string_view relative, std::string* error) {
  auto path = Resolve(relative, true, error);
  if (!path) return false;
  return CreateFolders(*path, error);
}

}  // namespace platform
