#pragma once
// The preference store (SQLite key-value file) and the PlayerPrefs facade
// the game calls.

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// The file name of the game's preference store inside the data folder.
inline constexpr const char* kPreferencesFileName = "prefs.sqlite";

// Key-value preferences kept in SQLite (WAL, synchronous=NORMAL). Every write
// is committed before the call returns (a killed process loses nothing);
// reads come from a map loaded at open.
// A key holds one type at a time: asking for another type gives the default.
// Not thread-safe: the main thread owns it.
class PreferenceStore {
 public:
  using Value = std::variant<std::string, long long, double>;

  PreferenceStore();
  ~PreferenceStore();
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  // Opens (or creates) the store at `path`. A corrupt file is moved aside to
  // "<path>.corrupt-<UTC time stamp>" (the newest three such copies are
  // kept) and replaced by a fresh one. A file that can be read but not
  // written (read-only folder, full disk) is loaded and served read-only:
  // writes change this run's values only and return false, without a line
  // each, the one line at open said so. A location that cannot be used at
  // all leaves an empty in-memory store. The store is usable either way;
  // the result tells whether it is backed by the file.
  [[nodiscard]] bool Open(const std::filesystem::path& path);
  // Opens kPreferencesFileName in the data folder.
  [[nodiscard]] bool OpenInDataFolder();
  // A store that only lives in memory.
  void OpenInMemory();
  void Close();

  bool IsPersistent() const { return db_ != nullptr; }
  // Loaded from a file that cannot be written: nothing new is kept.
  bool IsReadOnly() const { return readOnly_; }
  const std::filesystem::path& Path() const { return path_; }

  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
  int GetInt(std::string_view key, int defaultValue = 0) const;
  long long GetLong(std::string_view key, long long defaultValue = 0) const;
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  double GetDouble(std::string_view key, double defaultValue = 0.0) const;
  std::optional<Value> Get(std::string_view key) const;

  // Each returns false (with an error line, unless read-only) when the
  // write did not reach the file; the value is still served from memory
  // for this run.
  [[nodiscard]] bool SetString(std::string_view key, std::string_view value);
  [[nodiscard]] bool SetInt(std::string_view key, int value) { return SetLong(key, value); }
  [[nodiscard]] bool SetLong(std::string_view key, long long value);
  [[nodiscard]] bool SetFloat(std::string_view key, float value) { return SetDouble(key, value); }
  [[nodiscard]] bool SetDouble(std::string_view key, double value);
  // Several texts in one transaction: after a crash the file holds all of
  // them or none. False (with an error line) when they did not reach it.
  [[nodiscard]] bool SetStrings(std::initializer_list<std::pair<std::string_view, std::string_view>> entries);
  // Every write from BeginBatch to its EndBatch goes into one transaction,
  // so that after a crash the file holds all of them or none. Batches nest;
  // the outermost commits. EndBatch is false (with an error line) when the
  // outermost batch did not reach the file whole; memory keeps every value.
  void BeginBatch();
  [[nodiscard]] bool EndBatch();

  bool HasKey(std::string_view key) const;
  // False (with an error line) when the file kept the key; it is gone from
  // memory either way.
  [[nodiscard]] bool DeleteKey(std::string_view key);
  [[nodiscard]] bool DeleteAll();
  std::size_t Count() const { return values_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  struct Statements;

  bool Store(std::string_view key, Value value);
  bool OpenFile(const std::filesystem::path& path, std::string* failure, bool* corrupt);
  bool LoadReadOnly(const std::filesystem::path& path);
  void CloseDatabase();

  std::unordered_map<std::string, Value, Hash, std::equal_to<>> values_;
  std::filesystem::path path_;
  sqlite3* db_ = nullptr;
  bool readOnly_ = false;
  int batchDepth_ = 0;
  bool batchOpen_ = false;    // the outermost batch's transaction began
  bool batchFailed_ = false;  // a write of the batch did not reach the file
  std::unique_ptr<Statements> statements_;
};

// The player-prefs facade the game code calls. Bound to the store the program
// opened at start; while unbound it serves an in-memory store of its own.
// Writes never fail for the caller: a write the file refused is logged (the
// store's reason, then that the change holds for this run only) and the value
// is served from memory, so game code goes on as if it had been kept.
class PlayerPrefs {
 public:
  static void Bind(PreferenceStore* store);
  static PreferenceStore& Store();

  static std::string GetString(std::string_view key, std::string_view defaultValue = {});
  static int GetInt(std::string_view key, int defaultValue = 0);
  static float GetFloat(std::string_view key, float defaultValue = 0.0f);
  static void SetString(std::string_view key, std::string_view value);
  static void SetInt(std::string_view key, int value);
  static void SetFloat(std::string_view key, float value);
  // Written together or not at all.
  static void SetStrings(std::initializer_list<std::pair<std::string_view, std::string_view>> entries);
  // The writes made while a Batch lives reach the file together or not at
  // all (PreferenceStore::BeginBatch).
  class Batch {
   public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
  };
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();
  // Every write is already committed; kept for callers that save.
  static void Save() {}
};

}  // namespace platform
