/*
 * Names, finds and stores photo files, and tidies up after interrupted writes. PhotoWriteJob moves
 * a path and the downloaded bytes to a worker thread, where CheckAndWrite compares the size,
 * decodes the image and writes it. The owner polls IsDone and then reads the result; destroying
 * the job earlier blocks until the worker ends.
 */
#include "game/content/photo_store.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cerrno>

#include "engine/render/texture.h"
#include "platform/data_folder.h"

namespace game {

namespace {

// Changes ASCII letters alone, so folder names do not depend on the system's locale.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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
  // The query goes first, because a slash inside it would otherwise be taken for the last one:
  // "a/b.jpg?x=1/2" gives "b.jpg". An address ending in a slash gives an empty name, which
  // RefuseName rejects.
  url = url.substr(0, url.find('?'));
  const size_t slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

std::optional<std::string> PhotoStore::RefuseName(std::string_view name, int level, int index) {
  if (name.empty()) return "the address names no file";
  if (name.find("..") != std::string_view::npos || name.find('/') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return "the name \"" + std::string(name) + "\" could leave the photo folder";
  // The name comparison below cannot replace this range test: index 7 would match a file name
  // built with 7.
  if (index < 0 || index > 3) return "photo index " + std::to_string(index) + " is not 0 to 3";
  if (name != PhotoFileName(level, index))
    return "the name \"" + std::string(name) + "\" is not " + PhotoFileName(level, index);
  return std::nullopt;
}

bool PhotoStore::Exists(std::string_view languageCode, int level, int index) {
  return platform::DataFolder::Exists(PhotoPath(languageCode, level, index));
}

void PhotoStore::EnsureLanguageFolder(std::string_view languageCode) {
  (void)platform::DataFolder::CreateFolder(LanguageFolder(languageCode));
}

int PhotoStore::RemoveUnfinishedWrites() {
  // An atomic write's temporary file is ".<name>.tmp-XXXXXX" beside <name>.
  const std::filesystem::path root = platform::DataFolder::Root();
  int removed = 0;
  std::error_code ec;
  // With an error code passed, a folder that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& folder : std::filesystem::directory_iterator(root, ec)) {
    if (!folder.is_directory(ec)) continue;
    std::error_code inner;
    for (const auto& file : std::filesystem::directory_iterator(folder.path(), inner)) {
      const std::string name = file.path().filename().string();
      // Finished photos have no leading dot, so they are left alone.
      if (name.starts_with(".image_") && name.find(".jpg.tmp-") != std::string::npos &&
          std::filesystem::remove(file.path(), inner))
        ++removed;
    }
  }
  return removed;
}

bool PhotoWriteJob::DecodesAsJpeg(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) return false;
  // The decoder fills a cut-short image with grey and calls it good; a whole
  // one ends with the end-of-image marker (padding bytes may follow).
  size_t end = bytes.size();
  while (end > 2 && bytes[end - 1] == 0) --end;
  // The first three bytes are known to be non-zero, so end is at least 3 here and both indexes are
  // valid.
  if (bytes[end - 2] != 0xFF || bytes[end - 1] != 0xD9) return false;
  engine::EnsureImageCodecs();
  // The stream reads straight from the vector without copying it, and the JPEG loader does not
  // close it, hence the separate close after decoding.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return false;
  SDL_Surface* surface = IMG_LoadJPG_RW(rw);
  SDL_RWclose(rw);
  if (!surface) return false;
  const bool ok = surface->w > 0 && surface->h > 0;
  SDL_FreeSurface(surface);
  return ok;
}

PhotoWriteResult PhotoWriteJob::CheckAndWrite(const std::string& relativePath, const std::vector<std::uint8_t>& bytes,
                                              std::uint64_t expectedSize) {
  using Status = PhotoWriteResult::Status;
  // The cheap comparison comes before the decoder, so a cut-off download is turned down without
  // decoding.
  if (expectedSize > 0 && bytes.size() != expectedSize)
    return {Status::WrongSize,
            "received " + std::to_string(bytes.size()) + " bytes, the catalogue gave " + std::to_string(expectedSize)};
  if (!DecodesAsJpeg(bytes)) return {Status::NotJpeg, "the bytes are not a JPEG image"};
  std::string error;
  int errorNumber = 0;
  // A full disk or an exhausted quota gets its own status, so a caller can tell it from other
  // write errors.
  if (!platform::DataFolder::WriteBytes(relativePath, bytes, &error, &errorNumber))
    return {errorNumber == ENOSPC || errorNumber == EDQUOT ? Status::NoSpace : Status::WriteFailed, error};
  return {Status::Stored, {}};
}

PhotoWriteJob::PhotoWriteJob(std::string relativePath, std::vector<std::uint8_t> bytes, std::uint64_t expectedSize) {
  // The thread starts in the constructor's body, when all members exist, and owns its path and
  // bytes through the moves.
  _worker = std::thread([this, path = std::move(relativePath), data = std::move(bytes), expectedSize] {
    _result = CheckAndWrite(path, data, expectedSize);
    // Must stay after the result is written: the release store pairs with the acquire load in
    // IsDone, so whoever sees true also sees the complete result.
    _done.store(true, std::memory_order_release);
  });
}

PhotoWriteJob::~PhotoWriteJob() {
  // Destroying a std::thread that is still joinable would terminate the program.
  if (_worker.joinable()) _worker.join();
}

}  // namespace game
