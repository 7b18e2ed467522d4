#pragma once
// The content build the service serves (the folder of --content-dir):
//   languages.csv                            "code,name", one row per language
//   WordsLocalization.csv                    the word table (the game's format)
//   images/<code>/image_<level>_<index>.jpg  pictures of levels above 100
//   daily/<code>/pool.csv                    "id,word", ids 0..n-1
//   daily/<code>/<id>_<index>.jpg            the four pictures of daily word <id>
//   alphabets.csv                            the letters the game's pools draw from, per language name
// Loaded once at start. The service serves it with the levels published in
// the console laid over it (with_published), a new whole value at each
// publish; each value is read-only, so it is shared by all threads.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/storage.h"

namespace server {

struct Picture {
  std::string path;                          // file on disk; empty when `bytes` holds the picture
  std::shared_ptr<const std::string> bytes;  // a picture published in the console
  int64_t size = 0;                          // bytes
  std::string version;                       // first 16 hex digits of the file's SHA-256
};

// The version stamp of a picture's bytes: the first 16 hex digits of their SHA-256.
std::string PictureVersion(std::string_view bytes);
// A picture's bytes, from memory or its file; nullopt when the file is gone.
std::optional<std::string> PictureBytes(const Picture& picture);

struct Language {
  std::string code;      // "en"
  std::string name;      // "English"
  int word_column = -1;  // column of the word table, -1 when absent
  std::string alphabet;  // the letters the game's pools draw from; empty when the folder has none
  std::map<int, std::array<std::optional<Picture>, 4>> level_pictures;
  struct DailyWord {
    int id = 0;
    std::string word;
    std::array<Picture, 4> pictures;
  };
  std::vector<DailyWord> daily_pool;  // only words with all four pictures
  int64_t daily_pool_mtime = 0;
};

// Daily words the console scheduled, over the content's own schedule.
struct DailySchedule {
  std::map<std::pair<std::string, int64_t>, int> words;  // (language code, UTC day) -> pool id
  int64_t saved_at = 0;                                  // Unix seconds of the last save; 0 before any
};

class Content {
 public:
  // Loads the folder; an empty path gives empty content. Throws
  // std::runtime_error when a given folder is unreadable or malformed.
  static Content Load(const std::string& dir);

  // This content with `levels` (published in the console) over it: their
  // words in the word table (rows added for new levels; the table's date
  // becomes the latest publish when that is later) and their pictures
  // (JPEGs by version; a level whose pictures are not all there is left
  // out) in the catalogue.
  using PictureBytesByVersion = std::map<std::string, std::shared_ptr<const std::string>>;
  Content WithPublished(const std::vector<PublishedLevel>& levels, const PictureBytesByVersion& pictures) const;

  const Language* FindLanguage(const std::string& code_or_name) const;  // code or name, any case
  const std::vector<Language>& languages() const { return languages_; }

  const std::string& WordsCsv() const { return words_csv_; }
  int64_t WordsMtime() const { return words_mtime_; }
  // The word table restricted to column 0 and the language's column.
  std::string WordsCsvFor(const Language& lang) const;
  const std::vector<std::vector<std::string>>& WordsRows() const { return words_rows_; }
  // The word of a level in a language, empty when none.
  std::string LevelWord(const Language& lang, int level) const;
  // The highest level number of the word table (0 without one).
  int LastLevel() const;

  // The daily word of a UTC day (days since 1970-01-01): a deterministic
  // schedule that walks a fresh shuffle of the pool every len(pool) days.
  const Language::DailyWord* FindDailyWord(const Language& lang, int64_t day) const;
  // The same, but the word `schedule` names for the day when it is one of
  // the pool's.
  const Language::DailyWord* FindDailyWord(const Language& lang, int64_t day, const DailySchedule& schedule) const;

  // A picture by its public path below /pictures/ ("en/image_101_0.jpg" or
  // "daily/en/3_0.jpg").
  const Picture* FindPicture(const std::string& relative) const;

 private:
  std::vector<Language> languages_;
  std::string words_csv_;
  int64_t words_mtime_ = 0;
  std::vector<std::vector<std::string>> words_rows_;
  std::map<int, size_t> words_row_of_level_;
  std::map<std::string, Picture> pictures_by_path_;
};

}  // namespace server
