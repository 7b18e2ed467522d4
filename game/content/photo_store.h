#pragma once
// The store of downloaded level photos in the persistent data folder: one
// folder per language code ("en", "ind"), one file per photo named
// "image_<level>_<index>.jpg". Names and paths are built here only, so
// every reader and writer agrees on them.
//
// A downloaded photo reaches its place only whole: its bytes are checked
// (the byte count the catalogue gave, a JPEG that decodes) and written to a
// temporary file in the same folder that is renamed over the photo. The
// check and the write run on a worker thread (`PhotoWriteJob`), so a frame
// never waits for the decoder or the disk. A stored photo is trusted only
// after the same check (`IsWhole`), since a file can be cut short or
// overwritten behind the game's back.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace game {

struct PhotoStore {
  // "image_<level>_<index>.jpg".
  static std::string PhotoFileName(int level, int index);
  // The language code in lower case: the name of the language's folder.
  static std::string LanguageFolder(std::string_view languageCode);
  // "<code>/image_<level>_<index>.jpg", relative to the data folder.
  static std::string PhotoPath(std::string_view languageCode, int level, int index);
  // The last path segment of an address, without its query ("?" onwards).
  static std::string NameFromUrl(std::string_view url);
  // Why a downloaded photo's name is refused for the photo of `level` and
  // `index`, or nullopt when it is exactly PhotoFileName(level, index).
  static std::optional<std::string> RefuseName(std::string_view name, int level, int index);

  // The stored photo is whole: it passes `PhotoWriteJob::Refuse` (with the
  // catalogue's byte count when the caller knows it, else 0). A broken one
  // is deleted, so that it counts as missing and is fetched again. A file
  // found whole is decoded once: its length and modification time are
  // remembered until either changes. Main thread only.
  static bool IsWhole(std::string_view languageCode, int level, int index, double expectedSize = 0);
  // Remembers a photo just checked and written as whole.
  static void RememberWhole(std::string_view languageCode, int level, int index);
  // Makes sure the folder of a language exists.
  static void EnsureLanguageFolder(std::string_view languageCode);
  // Deletes the temporary files of photo writes that never finished (a game
  // killed in the middle of one) from every language folder. Call it while
  // no photo write runs; it returns how many it deleted.
  static int RemoveUnfinishedWrites();
};

// The outcome of checking and writing one downloaded photo.
struct PhotoWriteResult {
  enum class Status { Stored, WrongSize, NotJpeg, NoSpace, WriteFailed };
  Status status = Status::WriteFailed;
  std::string error;  // empty when stored

  bool Stored() const { return status == Status::Stored; }
};

// Checks and writes one photo on a worker thread. `expectedSize` 0 skips the
// byte-count check (a catalogue entry without a size). The destructor waits
// for the worker, so a job never outlives the data it writes to.
class PhotoWriteJob {
 public:
  PhotoWriteJob(std::string relativePath, std::vector<std::uint8_t> bytes, std::uint64_t expectedSize);
  ~PhotoWriteJob();
  PhotoWriteJob(const PhotoWriteJob&) = delete;
  PhotoWriteJob& operator=(const PhotoWriteJob&) = delete;

  bool IsDone() const { return _done.load(std::memory_order_acquire); }
  // Valid once IsDone().
  const PhotoWriteResult& Result() const { return _result; }

  // The check and the write, in the calling thread.
  static PhotoWriteResult CheckAndWrite(const std::string& relativePath, const std::vector<std::uint8_t>& bytes,
                                        std::uint64_t expectedSize);
  // Why the bytes are not a whole photo (WrongSize or NotJpeg), or nullopt
  // when they are: `expectedSize` bytes (0: not known) of a JPEG that
  // decodes. Every photo the game shows passes it first. Safe from any
  // thread.
  static std::optional<PhotoWriteResult> Refuse(std::span<const std::uint8_t> bytes, std::uint64_t expectedSize);
  // The catalogue's size of a photo as a byte count (0: not given).
  static std::uint64_t ByteCount(double catalogueSize);
  // True when the bytes decode as a JPEG image.
  static bool DecodesAsJpeg(std::span<const std::uint8_t> bytes);

 private:
  std::atomic<bool> _done{false};
  PhotoWriteResult _result;
  std::thread _worker;
};

}  // namespace game
