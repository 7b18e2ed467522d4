/*
 * Reads a content folder into memory and answers lookups for languages, level words, daily words
 * and pictures. Content::Load builds the language list first, because the word columns, alphabets
 * and pictures read after it are attached to those entries. WithPublished lays published levels
 * over a copy, so the loaded content stays as it was. The parsed word rows, the index from level
 * to row and the map from relative path to picture are the state the lookups share, and they must
 * be changed together. The word of a day is computed from the day, the language code and the pool,
 * with no stored state.
 */
#include "server/content.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "server/crypto.h"
#include "server/csv.h"
#include "server/parse_number.h"

namespace fs = std::filesystem;

namespace server {

namespace {
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The file clock's epoch is unspecified, so the time is converted to the system clock before it is
// cut to whole Unix seconds.
int64_t MtimeSeconds(const fs::path& p) {
  const auto t = fs::last_write_time(p);
  const auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which
// bytes of non-ASCII text can be where char is signed.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Reads the whole file for its size and version but keeps only the path; PictureBytes opens the
// file again when the bytes are wanted.
Picture MakePicture(const fs::path& p) {
  Picture pic;
  pic.path = p.string();
  const std::string bytes = ReadFile(p);
  pic.size = static_cast<int64_t>(bytes.size());
  pic.version = PictureVersion(bytes);
  return pic;
}

// Advances the caller's state on each call, so the same seed gives the same sequence on every
// platform, which std::shuffle doesn't promise. Changing a constant here would reorder the daily
// words.
uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}
}  // namespace

// The first 16 hex digits of the SHA-256, so equal bytes get equal versions whatever the file is
// called.
std::string PictureVersion(std::string_view bytes) { return Sha256Hex(bytes).substr(0, 16); }

std::optional<std::string> PictureBytes(const Picture& picture) {
  if (picture.bytes) return *picture.bytes;
  std::ifstream in(picture.path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// An empty dir gives empty content. A missing folder or languages.csv throws, while the other
// tables and picture folders are optional.
Content Content::Load(const std::string& dir) {
  Content c;
  if (dir.empty()) return c;
  const fs::path root(dir);
  if (!fs::is_directory(root)) throw std::runtime_error("content folder " + dir + " does not exist");

  const auto lang_rows = ParseCsv(ReadFile(root / "languages.csv"));
  for (size_t i = 1; i < lang_rows.size(); ++i) {
    if (lang_rows[i].size() < 2 || lang_rows[i][0].empty()) continue;
    Language l;
    l.code = Lower(lang_rows[i][0]);
    l.name = lang_rows[i][1];
    c.languages_.push_back(std::move(l));
  }

  const fs::path words = root / "WordsLocalization.csv";
  if (fs::exists(words)) {
    c.words_csv_ = ReadFile(words);
    c.words_mtime_ = MtimeSeconds(words);
    c.words_rows_ = ParseCsv(c.words_csv_);
    if (!c.words_rows_.empty()) {
      const auto& header = c.words_rows_[0];
      for (auto& l : c.languages_) {
        for (size_t col = 1; col < header.size(); ++col) {
          if (header[col] == l.name) l.word_column = static_cast<int>(col);  // the last match wins
        }
      }
      for (size_t r = 1; r < c.words_rows_.size(); ++r) {
        if (c.words_rows_[r].empty()) continue;
        // Rows without a numeric level stay in the table but can't be looked up; if a level is
        // repeated, its last row wins.
        if (auto level = ParseNumber<int>(c.words_rows_[r][0])) c.words_row_of_level_[*level] = r;
      }
    }
  }

  // The first row holds language names and the second their alphabets, matched by the same name as
  // the word columns.
  if (const fs::path alphabets = root / "alphabets.csv"; fs::exists(alphabets)) {
    const auto rows = ParseCsv(ReadFile(alphabets));
    if (rows.size() >= 2) {
      for (auto& l : c.languages_) {
        for (size_t col = 1; col < rows[0].size() && col < rows[1].size(); ++col) {
          if (rows[0][col] == l.name) l.alphabet = rows[1][col];
        }
      }
    }
  }

  static const std::regex level_name(R"(image_(\d+)_([0-3])\.jpg)");
  static const std::regex daily_name(R"((\d+)_([0-3])\.jpg)");
  for (auto& l : c.languages_) {
    const fs::path images = root / "images" / l.code;
    if (fs::is_directory(images)) {
      for (const auto& e : fs::directory_iterator(images)) {
        std::smatch m;
        const std::string name = e.path().filename().string();
        // The whole name must match: image_12_3.jpg is picture 3 of level 12.
        if (!e.is_regular_file() || !std::regex_match(name, m, level_name)) continue;
        const auto level = ParseNumber<int>(m[1].str());
        if (!level) continue;
        Picture pic = MakePicture(e.path());
        c.pictures_by_path_[l.code + "/" + name] = pic;
        l.level_pictures[*level][m[2].str()[0] - '0'] = std::move(pic);
      }
    }
    const fs::path daily = root / "daily" / l.code;
    if (fs::exists(daily / "pool.csv")) {
      l.daily_pool_mtime = MtimeSeconds(daily / "pool.csv");
      const auto rows = ParseCsv(ReadFile(daily / "pool.csv"));
      for (size_t r = 1; r < rows.size(); ++r) {
        if (rows[r].size() < 2) continue;
        const auto id = ParseNumber<int>(rows[r][0]);
        if (!id || rows[r][1].empty()) continue;
        Language::DailyWord w;
        w.id = *id;
        w.word = rows[r][1];
        bool complete = true;
        for (int i = 0; i < 4; ++i) {
          const std::string name = std::to_string(*id) + "_" + std::to_string(i) + ".jpg";
          const fs::path p = daily / name;
          if (!fs::is_regular_file(p)) {
            complete = false;
            break;
          }
          w.pictures[i] = MakePicture(p);
          c.pictures_by_path_["daily/" + l.code + "/" + name] = w.pictures[i];
        }
        // A word joins the pool only with all four pictures, so the pool's size, and with it the
        // choice of each day's word, depends on the files present.
        if (complete) l.daily_pool.push_back(std::move(w));
      }
    }
  }
  return c;
}

// Levels are applied in order, so a later entry for the same language and level replaces an
// earlier one.
Content Content::WithPublished(const std::vector<PublishedLevel>& levels, const PictureBytesByVersion& pictures) const {
  Content c = *this;
  if (levels.empty()) return c;
  const size_t columns = c.words_rows_.empty() ? 0 : c.words_rows_[0].size();
  for (const auto& p : levels) {
    Language* lang = nullptr;
    for (auto& l : c.languages_) {
      if (l.code == p.language) lang = &l;
    }
    const bool whole =
        std::all_of(p.pictures.begin(), p.pictures.end(), [&](const std::string& v) { return pictures.count(v) > 0; });
    // A level is skipped as a whole if its language is unknown or has no word column, or if one of
    // its pictures is not supplied.
    if (!lang || lang->word_column < 0 || !whole) continue;
    auto row = c.words_row_of_level_.find(p.level);
    if (row == c.words_row_of_level_.end()) {
      CsvRow added(columns);
      added[0] = std::to_string(p.level);
      c.words_rows_.push_back(std::move(added));
      row = c.words_row_of_level_.emplace(p.level, c.words_rows_.size() - 1).first;
    }
    // This reference is taken only after the possible push_back above, which may move the rows.
    CsvRow& cells = c.words_rows_[row->second];
    if (cells.size() < columns) cells.resize(columns);
    cells[static_cast<size_t>(lang->word_column)] = p.word;
    c.words_mtime_ = std::max(c.words_mtime_, p.published_at);
    for (size_t i = 0; i < 4; ++i) {
      Picture pic;
      pic.bytes = pictures.at(p.pictures[i]);
      pic.size = static_cast<int64_t>(pic.bytes->size());
      pic.version = p.pictures[i];
      c.pictures_by_path_[lang->code + "/image_" + std::to_string(p.level) + "_" + std::to_string(i) + ".jpg"] = pic;
      lang->level_pictures[p.level][i] = std::move(pic);
    }
  }
  // The CSV text is rebuilt from the rows so that both show the published words.
  c.words_csv_.clear();
  for (const auto& r : c.words_rows_) c.words_csv_ += CsvLine(r);
  return c;
}

int Content::LastLevel() const { return words_row_of_level_.empty() ? 0 : words_row_of_level_.rbegin()->first; }

const Language* Content::FindLanguage(const std::string& code_or_name) const {
  const std::string key = Lower(code_or_name);
  for (const auto& l : languages_) {
    if (l.code == key || Lower(l.name) == key) return &l;
  }
  return nullptr;
}

std::string Content::LevelWord(const Language& lang, int level) const {
  if (lang.word_column < 0) return {};
  auto it = words_row_of_level_.find(level);
  if (it == words_row_of_level_.end()) return {};
  const auto& row = words_rows_[it->second];
  return static_cast<size_t>(lang.word_column) < row.size() ? row[lang.word_column] : std::string();
}

// Keeps the header and the row order, giving the level and one word column; a language without a
// column gets the level column alone.
std::string Content::WordsCsvFor(const Language& lang) const {
  std::string out;
  for (const auto& row : words_rows_) {
    CsvRow r;
    r.push_back(row.empty() ? std::string() : row[0]);
    if (lang.word_column >= 0) {
      r.push_back(static_cast<size_t>(lang.word_column) < row.size() ? row[lang.word_column] : std::string());
    }
    out += CsvLine(r);
  }
  return out;
}

const Language::DailyWord* Content::FindDailyWord(const Language& lang, int64_t day) const {
  const auto n = static_cast<int64_t>(lang.daily_pool.size());
  if (n == 0) return nullptr;
  // Division rounds down for negative days too, so pos stays within 0 to n - 1: with n = 10, day
  // -1 is in cycle -1 at position 9. Within a cycle each pool entry is used once.
  const int64_t cycle = day >= 0 ? day / n : -((-day + n - 1) / n);
  const int64_t pos = day - cycle * n;
  std::vector<size_t> order(static_cast<size_t>(n));
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  uint64_t state = static_cast<uint64_t>(cycle) * 0x100000001B3ULL;
  // Mixing in the code gives languages with pools of the same size different shuffles.
  for (char ch : lang.code) state = (state ^ static_cast<unsigned char>(ch)) * 0x100000001B3ULL;
  for (size_t i = order.size(); i > 1; --i) {
    const size_t j = static_cast<size_t>(SplitMix64(state) % i);
    std::swap(order[i - 1], order[j]);
  }
  // Each week mixes plain and hard words: the shuffled pool is dealt into
  // seven bands by word length (the longer, the harder), and the days take
  // one word of each band in turn, so that no week is all short or all long
  // words and two hard ones seldom follow each other.
  const auto letters = [&](size_t i) {
    const std::string& w = lang.daily_pool[i].word;
    // Counts UTF-8 characters by skipping continuation bytes, so a two-byte letter counts once.
    return std::count_if(w.begin(), w.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; });
  };
  // The sort must be stable: words of equal length keep their shuffled order, which is what varies
  // from cycle to cycle.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return letters(a) < letters(b); });
  constexpr size_t kBands = 7;
  std::vector<size_t> week_order;
  week_order.reserve(order.size());
  for (size_t round = 0; week_order.size() < order.size(); ++round) {
    for (size_t band = 0; band < kBands; ++band) {
      // With 10 words the bands start at 0, 1, 2, 4, 5, 7 and 8. Round 0 takes those seven places
      // and round 1 takes 3, 6 and 9, as bands already used up are passed over.
      const size_t begin = band * order.size() / kBands, end = (band + 1) * order.size() / kBands;
      if (begin + round < end) week_order.push_back(order[begin + round]);
    }
  }
  return &lang.daily_pool[week_order[static_cast<size_t>(pos)]];
}

const Language::DailyWord* Content::FindDailyWord(const Language& lang, int64_t day,
                                                  const DailySchedule& schedule) const {
  // A scheduled id that is not in the pool falls through to the computed word.
  if (const auto it = schedule.words.find({lang.code, day}); it != schedule.words.end()) {
    for (const auto& w : lang.daily_pool) {
      if (w.id == it->second) return &w;
    }
  }
  return FindDailyWord(lang, day);
}

// Keys look like en/image_12_0.jpg for levels and daily/en/5_0.jpg for daily words; the pointer
// refers into this Content.
const Picture* Content::FindPicture(const std::string& relative) const {
  auto it = pictures_by_path_.find(relative);
  return it == pictures_by_path_.end() ? nullptr : &it->second;
}

}  // namespace server
