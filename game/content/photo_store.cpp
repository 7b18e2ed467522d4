/*
 * Names, checks and stores level photos as JPEG files in one folder per language under the data
 * folder. A download's name is taken from its address and compared with the one its level and
 * index demand; PhotoWriteJob then checks the bytes and writes them, on a worker thread where
 * there is one. IsWhole later judges the stored file by the same Refuse test, and remembers a file
 * stamp for each photo that passed, so an unchanged photo is not decoded again in the same run.
 */
#include "game/content/photo_store.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <unordered_map>

#include "engine/debug.h"
#include "engine/render/texture.h"
#include "platform/data_folder.h"

namespace game {

namespace {

// Changes ASCII letters only, so folder names do not depend on the locale.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// What a stored photo looked like when it was found whole: a file whose
// length or modification time changed since is checked again.
struct FileStamp {
  std::uintmax_t length = 0;
  std::filesystem::file_time_type modified;
  bool operator==(const FileStamp&) const = default;
};

// Gives nullopt for a missing file and for any other failure to read its length or time; the
// error_code overloads report these without throwing.
std::optional<FileStamp> StampOf(const std::filesystem::path& file) {
  std::error_code ec;
  FileStamp stamp;
  stamp.length = std::filesystem::file_size(file, ec);
  if (ec) return std::nullopt;
  stamp.modified = std::filesystem::last_write_time(file, ec);
  if (ec) return std::nullopt;
  return stamp;
}

// Absolute path -> stamp of the photos found whole in this run.
std::unordered_map<std::string, FileStamp>& KnownWhole() {
  // The map has no lock. The worker's path through CheckAndWrite does not touch it, and has to
  // stay that way.
  static std::unordered_map<std::string, FileStamp> known;
  return known;
}

}  // namespace

std::string PhotoStore::PhotoFileName(int level, int index) {
  return "image_" + std::to_string(level) + "_" + std::to_string(index) + ".jpg";
}

std::string PhotoStore::LanguageFolder(std::string_view languageCode) {
  std::string folder(languageCode);
  for (char& c : folder) c = AsciiLower(c);
  return folder;
}

std::string PhotoStore::PhotoPath(std::string_view languageCode, int level, int index) {
  return LanguageFolder(languageCode) + "/" + PhotoFileName(level, index);
}

std::string PhotoStore::NameFromUrl(std::string_view url) {
  // When there is no '?', find gives npos and substr keeps the whole text. "a/image_157_2.jpg?v=3"
  // becomes "image_157_2.jpg"; an address ending in a slash gives an empty name, which RefuseName
  // rejects.
  url = url.substr(0, url.find('?'));
  const size_t slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

// Returns the reason for a refusal, or nullopt when the name is accepted. The last comparison is
// the strictest, letting only "image_157_2.jpg" through for level 157 and index 2; the tests
// before it give more exact reasons.
std::optional<std::string> PhotoStore::RefuseName(std::string_view name, int level, int index) {
  if (name.empty()) return "the address names no file";
  if (name.find("..") != std::string_view::npos || name.find('/') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return "the name \"" + std::string(name) + "\" could leave the photo folder";
  if (index < 0 || index > 3) return "photo index " + std::to_string(index) + " is not 0 to 3";
  if (name != PhotoFileName(level, index))
    return "the name \"" + std::string(name) + "\" is not " + PhotoFileName(level, index);
  return std::nullopt;
}

// Not a pure query: a photo that can be read but fails the check is deleted, while one that cannot
// be read stays in place.
bool PhotoStore::IsWhole(std::string_view languageCode, int level, int index, double expectedSize) {
  const std::string relative = PhotoPath(languageCode, level, index);
  const auto file = platform::DataFolder::FullPath(relative);
  if (!file) return false;
  // Taken before the bytes are read, so if the file changes during the check, the remembered stamp
  // no longer matches and the next call checks again.
  const auto stamp = StampOf(*file);
  if (!stamp) return false;  // not there
  const std::uint64_t expected = PhotoWriteJob::ByteCount(expectedSize);
  auto& known = KnownWhole();
  const auto it = known.find(file->string());
  // A remembered photo must still have the length the catalogue gives now; an expected size of 0
  // means unknown and skips that test.
  if (it != known.end() && it->second == *stamp && (expected == 0 || expected == stamp->length)) return true;

  std::string error;
  const auto bytes = platform::DataFolder::ReadBytes(relative, &error);
  if (!bytes) {
    engine::Debug::LogWarning("PhotoStore: cannot read " + relative + ": " + error);
    return false;
  }
  if (const auto refused = PhotoWriteJob::Refuse(*bytes, expected)) {
    engine::Debug::LogWarning("PhotoStore: " + relative + " is broken (" + refused->error +
                              "); it is deleted and fetched again");
    known.erase(file->string());
    if (!platform::DataFolder::Delete(relative, &error))
      engine::Debug::LogWarning("PhotoStore: cannot delete " + relative + ": " + error);
    return false;
  }
  known[file->string()] = *stamp;
  return true;
}

// Records the stamp without looking at the bytes, so it should only follow a write that ended as
// Stored.
void PhotoStore::RememberWhole(std::string_view languageCode, int level, int index) {
  const auto file = platform::DataFolder::FullPath(PhotoPath(languageCode, level, index));
  if (!file) return;
  if (const auto stamp = StampOf(*file)) KnownWhole()[file->string()] = *stamp;
}

void PhotoStore::EnsureLanguageFolder(std::string_view languageCode) {
  (void)platform::DataFolder::CreateFolder(LanguageFolder(languageCode));
}

// A write in progress has such a temporary file too, so this has to run while no PhotoWriteJob is
// working. If the root cannot be opened, the loop is empty and the result is 0.
int PhotoStore::RemoveUnfinishedWrites() {
  // An atomic write's temporary file is ".<name>.tmp-XXXXXX" beside <name>.
  const std::filesystem::path root = platform::DataFolder::Root();
  int removed = 0;
  std::error_code ec;
  for (const auto& folder : std::filesystem::directory_iterator(root, ec)) {
    if (!folder.is_directory(ec)) continue;
    std::error_code inner;
    for (const auto& file : std::filesystem::directory_iterator(folder.path(), inner)) {
      const std::string name = file.path().filename().string();
      // Matches ".image_157_2.jpg.tmp-a1B2c3" but not the finished "image_157_2.jpg", which has no
      // leading dot.
      if (name.starts_with(".image_") && name.find(".jpg.tmp-") != std::string::npos &&
          std::filesystem::remove(file.path(), inner))
        ++removed;
    }
  }
  return removed;
}

bool PhotoWriteJob::DecodesAsJpeg(std::span<const std::uint8_t> bytes) {
  // A JPEG starts with the marker FF D8, and the next marker opens with FF. As that third byte is
  // not zero, the trimming below stops there at the latest and the reads at end - 2 stay in range.
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) return false;
  // The decoder fills a cut-short image with grey and calls it good; a whole
  // one ends with the end-of-image marker (padding bytes may follow).
  size_t end = bytes.size();
  while (end > 2 && bytes[end - 1] == 0) --end;
  if (bytes[end - 2] != 0xFF || bytes[end - 1] != 0xD9) return false;
  engine::EnsureImageCodecs();
  // SDL reads the caller's memory without copying it, and IMG_LoadJPG_RW leaves the stream open,
  // so it is closed here whether or not the decode worked.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return false;
  SDL_Surface* surface = IMG_LoadJPG_RW(rw);
  SDL_RWclose(rw);
  if (!surface) return false;
  const bool ok = surface->w > 0 && surface->h > 0;
  SDL_FreeSurface(surface);
  return ok;
}

std::uint64_t PhotoWriteJob::ByteCount(double catalogueSize) {
  // Zero, negative and NaN sizes all fail the comparison and become 0, the mark for an unknown
  // size.
  return catalogueSize > 0 ? static_cast<std::uint64_t>(std::llround(catalogueSize)) : 0;
}

std::optional<PhotoWriteResult> PhotoWriteJob::Refuse(std::span<const std::uint8_t> bytes, std::uint64_t expectedSize) {
  using Status = PhotoWriteResult::Status;
  // The cheap length test comes first, so a photo of the wrong size is never decoded.
  if (expectedSize > 0 && bytes.size() != expectedSize)
    return PhotoWriteResult{
        Status::WrongSize, std::to_string(bytes.size()) + " bytes, the catalogue gave " + std::to_string(expectedSize)};
  if (!DecodesAsJpeg(bytes)) return PhotoWriteResult{Status::NotJpeg, "the bytes are not a JPEG image"};
  return std::nullopt;
}

PhotoWriteResult PhotoWriteJob::CheckAndWrite(const std::string& relativePath, const std::vector<std::uint8_t>& bytes,
                                              std::uint64_t expectedSize) {
  using Status = PhotoWriteResult::Status;
  // Refused bytes never reach the disk, so a photo already stored under this path is left as it
  // was.
  if (auto refused = Refuse(bytes, expectedSize)) return *refused;
  std::string error;
  int errorNumber = 0;
  if (!platform::DataFolder::WriteBytes(relativePath, bytes, &error, &errorNumber))
    return {errorNumber == ENOSPC || errorNumber == EDQUOT ? Status::NoSpace : Status::WriteFailed, error};
  return {Status::Stored, {}};
}

PhotoWriteJob::PhotoWriteJob(std::string relativePath, std::vector<std::uint8_t> bytes, std::uint64_t expectedSize) {
#ifdef __EMSCRIPTEN__
  // The browser build has one thread: the photo is checked and written at
  // once (a decode and a copy to memory; IndexedDB takes it afterwards).
  _result = CheckAndWrite(relativePath, bytes, expectedSize);
  _done.store(true, std::memory_order_release);
#else
  // The thread owns the path and the bytes but writes through this, so the job must stay at its
  // address until the thread ends.
  _worker = std::thread([this, path = std::move(relativePath), data = std::move(bytes), expectedSize] {
    _result = CheckAndWrite(path, data, expectedSize);
    // Stored last and with release order: a reader that sees the flag through an acquire load also
    // sees the complete _result.
    _done.store(true, std::memory_order_release);
  });
#endif
}

PhotoWriteJob::~PhotoWriteJob() {
  // Blocks until the check and the write are over, since the thread still uses the members;
  // without a started thread there is nothing to join.
  if (_worker.joinable()) _worker.join();
}

}  // namespace game
