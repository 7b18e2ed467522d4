/*
 * Keeps typed key-value settings in a SQLite file and mirrors them in a map that answers the
 * reads. Opening checks the file, creates or verifies its table, loads the rows and prepares the
 * write statements; a corrupt file is moved aside and an unwritable one is loaded without keeping
 * a connection. A write goes to SQLite first and then to the map, which changes even when the file
 * refuses. Batches share one transaction through a depth counter and a failure flag. The static
 * facade at the end forwards to the bound store, or to a private one, and turns failed writes into
 * warnings.
 */
#include "platform/preferences.h"

#include <sqlite3.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <system_error>
#include <vector>

#include "platform/data_folder.h"
#include "platform/log.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// Stored as user_version and compared at open. A file with another number counts as corrupt and is
// moved aside, so raising this without a migration sets existing players' files aside.
constexpr int kSchemaVersion = 1;
constexpr int kApplicationId = 0x50515031;  // "PQP1"
constexpr int kBusyTimeoutMs = 2000;
#ifdef __EMSCRIPTEN__
// The browser copies whole files to IndexedDB between frames: with a
// rollback journal (gone once a commit returns) the copy is the database
// file alone and always a committed state, never a database paired with
// another moment's write-ahead log.
constexpr bool kWholeFileJournal = true;
constexpr const char* kJournalMode = "PRAGMA journal_mode=DELETE";
#else
constexpr bool kWholeFileJournal = false;
constexpr const char* kJournalMode = "PRAGMA journal_mode=WAL";
#endif

// These numbers are stored in the kind column, so renumbering them would misread existing files.
enum Kind : int { kKindText = 0, kKindInteger = 1, kKindReal = 2 };

// Extended result codes carry detail above the low byte, so that byte alone is compared:
// SQLITE_CORRUPT_INDEX is 779, and 779 & 0xff is 11, SQLITE_CORRUPT.
bool IsCorruptCode(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// One statement with RAII finalisation.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  // SQLite reports SQLITE_OK with a null statement for SQL that holds nothing to run, hence both
  // tests.
  bool Ok() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
  int Rc() const { return rc_; }
  sqlite3_stmt* Get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

struct Failure {
  std::string text;
  bool corrupt = false;
};

// Without a connection there is no error message to ask for, so the text then comes from the code
// alone. With one, call this before the connection is closed or used again.
Failure FailureOf(sqlite3* db, int rc, const std::string& what) {
  return {what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)), IsCorruptCode(rc)};
}

// Runs a statement that yields at most one row and returns its first column
// as text (empty when there is no row). Sets `failure` on error.
std::optional<std::string> QueryText(sqlite3* db, const char* sql, Failure* failure) {
  Statement statement(db, sql);
  if (!statement.Ok()) {
    *failure = FailureOf(db, statement.Rc(), sql);
    return std::nullopt;
  }
  int rc = sqlite3_step(statement.Get());
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement.Get(), 0);
    // The text belongs to the statement, so it is copied before the destructor finalises it. A
    // NULL column gives an empty string, the same as no row; nullopt is kept for errors.
    return std::string(text ? reinterpret_cast<const char*>(text) : "");
  }
  if (rc == SQLITE_DONE) return std::string();
  *failure = FailureOf(db, rc, sql);
  return std::nullopt;
}

// Runs one or more statements separated by semicolons and stops at the first error. The message is
// allocated by SQLite and has to be released with sqlite3_free.
bool Execute(sqlite3* db, const char* sql, Failure* failure) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    failure->text = std::string(sql) + ": " + (message ? message : sqlite3_errstr(rc));
    failure->corrupt = IsCorruptCode(rc);
    sqlite3_free(message);
    return false;
  }
  return true;
}

// How many set-aside copies of corrupt files are kept; older ones go.
constexpr std::size_t kMaxCorruptCopies = 3;
constexpr const char* kCorruptSuffix = ".corrupt-";

// If the rename fails the source is deleted instead, to free the name for a fresh database. A
// source that does not exist, such as an absent "-wal" file, passes through without effect.
void MoveFile(const fs::path& from, const fs::path& to) {
  std::error_code code;
  fs::rename(from, to, code);
  if (code) fs::remove(from, code);
}

void RemoveCopy(const fs::path& copy) {
  std::error_code code;
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fs::path(copy.string() + suffix), code);
}

// "<path>.corrupt-<UTC time stamp to the microsecond>", so that each
// corrupt file is kept for a look and the names sort by time; only the
// newest few stay.
void MoveAside(const fs::path& path) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The remainder keeps the part below one second: 1,700,000,000,123,456 microseconds gives
  // 123456. It is padded to six digits below, as 42 would otherwise sort after 123456.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1'000'000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[40];
  const size_t length = std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  std::snprintf(stamp + length, sizeof stamp - length, ".%06lld", static_cast<long long>(micros));
  fs::path aside = path.string() + kCorruptSuffix + stamp;
  std::error_code code;
  // Two files set aside within the same microsecond would collide, so later ones get "-2", "-3"
  // and so on.
  for (int n = 2; fs::exists(aside, code); ++n)
    aside = path.string() + kCorruptSuffix + stamp + "-" + std::to_string(n);
  MoveFile(path, aside);
  // The log and its index have to leave with their database: a stale "-wal" beside the new file
  // could be taken for its own log.
  for (const char* suffix : {"-wal", "-shm"}) MoveFile(path.string() + suffix, aside.string() + suffix);

  const std::string prefix = path.filename().string() + kCorruptSuffix;
  std::vector<fs::path> copies;
  // A bare file name has no parent path, so the current directory is searched. If the directory
  // cannot be opened, the error code overload gives an empty range and nothing is pruned.
  for (const auto& entry : fs::directory_iterator(path.parent_path().empty() ? "." : path.parent_path(), code)) {
    const std::string name = entry.path().filename().string();
    // Side files are left out so that each copy counts once; RemoveCopy deletes them along with
    // their main file.
    const bool side = name.ends_with("-wal") || name.ends_with("-shm");
    if (name.starts_with(prefix) && !side) copies.push_back(entry.path());
  }
  std::sort(copies.begin(), copies.end());
  // The names sort oldest first, so with four copies the front one goes and three remain.
  while (copies.size() > kMaxCorruptCopies) {
    RemoveCopy(copies.front());
    copies.erase(copies.begin());
  }
}

// Reads every row of the prefs table into `values`.
template <typename Map>
bool LoadValues(sqlite3* db, Map& values, Failure* failure) {
  Statement select(db, "SELECT key, kind, value FROM prefs");
  if (!select.Ok()) {
    *failure = FailureOf(db, select.Rc(), "load");
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(select.Get())) == SQLITE_ROW) {
    sqlite3_stmt* row = select.Get();
    const unsigned char* keyText = sqlite3_column_text(row, 0);
    // The length comes from sqlite3_column_bytes, asked after the conversion to text, so a key
    // with an embedded NUL is read whole.
    std::string key(keyText ? reinterpret_cast<const char*>(keyText) : "",
                    static_cast<std::size_t>(sqlite3_column_bytes(row, 0)));
    switch (sqlite3_column_int(row, 1)) {
      case kKindText: {
        const unsigned char* text = sqlite3_column_text(row, 2);
        values[key] = std::string(text ? reinterpret_cast<const char*>(text) : "",
                                  static_cast<std::size_t>(sqlite3_column_bytes(row, 2)));
        break;
      }
      case kKindInteger:
        values[key] = static_cast<long long>(sqlite3_column_int64(row, 2));
        break;
      case kKindReal:
        // SQLite keeps NaN as NULL.
        values[key] = sqlite3_column_type(row, 2) == SQLITE_NULL ? std::numeric_limits<double>::quiet_NaN()
                                                                 : sqlite3_column_double(row, 2);
        break;
      default:
        // The row stays in the file but is not served, so reading its key gives the default.
        Log::Warning("Preferences: ignoring key \"" + key + "\" of unknown kind");
        break;
    }
  }
  // The loop also ends on an error; only SQLITE_DONE means that the whole table was read.
  if (rc != SQLITE_DONE) {
    *failure = FailureOf(db, rc, "load");
    return false;
  }
  return true;
}

}  // namespace

// Owns the prepared writes. Finalising a null pointer does nothing, so a set that was only partly
// prepared can be destroyed as well.
struct PreferenceStore::Statements {
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* remove = nullptr;
  sqlite3_stmt* removeAll = nullptr;
  ~Statements() {
    sqlite3_finalize(upsert);
    sqlite3_finalize(remove);
    sqlite3_finalize(removeAll);
  }
};

// Constructor and destructor are defined here, where Statements is complete, because the
// unique_ptr to it needs the full type to delete it.
PreferenceStore::PreferenceStore() = default;
PreferenceStore::~PreferenceStore() { Close(); }

void PreferenceStore::CloseDatabase() {
  // Statements go before their connection: sqlite3_close_v2 would otherwise keep the connection
  // alive until the last of them is finalised.
  statements_.reset();
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

void PreferenceStore::Close() {
  CloseDatabase();
  readOnly_ = false;
  values_.clear();
  path_.clear();
}

// A closed store already is the in-memory one: with no db_, writes skip SQLite, change the map and
// report success.
void PreferenceStore::OpenInMemory() { Close(); }

// When the data folder gives no path, Open is not called and the store stays as it was.
bool PreferenceStore::OpenInDataFolder() {
  auto path = DataFolder::FullPath(kPreferencesFileName);
  return path && Open(*path);
}

// Tries the file, then a fresh file if the first was corrupt, then a read-only load. The second
// OpenFile overwrites `failure` and `corrupt`, so the later decisions and log lines speak of the
// latest attempt. A file still reported corrupt is not loaded read-only.
bool PreferenceStore::Open(const fs::path& path) {
  Close();
  path_ = path;
  std::string failure;
  bool corrupt = false;
  if (OpenFile(path, &failure, &corrupt)) return true;
  if (corrupt) {
    Log::Error("Preferences file is corrupt, starting fresh: " + failure);
    MoveAside(path);
    if (OpenFile(path, &failure, &corrupt)) return true;
  }
  // A read-only folder or a full disk: the stored progress is still the
  // player's, so play on from it rather than start as if fresh.
  if (!corrupt && LoadReadOnly(path)) {
    readOnly_ = true;
    Log::Error("Preferences in " + path.string() + " cannot be written (" + failure +
               "): playing on from them, nothing new will be kept");
    return false;
  }
  Log::Error("Preferences cannot be stored in " + path.string() + ", keeping them in memory only: " + failure);
  return false;
}

// Fills values_ and closes its connection again. db_ stays null, so later writes skip SQLite, and
// readOnly_, set by the caller, makes them return false.
bool PreferenceStore::LoadReadOnly(const fs::path& path) {
  std::error_code code;
  if (!fs::is_regular_file(path, code) || fs::file_size(path, code) == 0) return false;
  // Without write access SQLite may be unable to make the WAL index; an
  // immutable open still reads the main file (what a last clean close left).
  std::string uri = "file:";
  // These characters have a meaning in a URI and would cut or change the path: "a#b%c" becomes
  // "a%23b%25c". The buffer holds the three characters and the NUL.
  for (char c : path.string()) {
    if (c == '?' || c == '#' || c == '%') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      uri += escaped;
    } else {
      uri += c;
    }
  }
  // The plain open comes first because it can also read changes still in the write-ahead log; the
  // immutable one ignores that log.
  for (const std::string& name : {uri, uri + "?immutable=1"}) {
    sqlite3* db = nullptr;
    Failure failure;
    const bool opened =
        sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK;
    const bool loaded = opened && LoadValues(db, values_, &failure);
    // A failed open can still hand back a connection that must be closed, and closing null is
    // harmless.
    sqlite3_close_v2(db);
    if (loaded) return true;
    // Drops rows from a load that broke off, so the next attempt starts from an empty map.
    values_.clear();
  }
  return false;
}

// Each step that fails returns through `fail`, which closes the connection and empties the map, so
// no half-open store is left. The `corrupt` flag it passes on decides whether Open may replace the
// file: true for damage or a foreign schema, false for trouble with access.
bool PreferenceStore::OpenFile(const fs::path& path, std::string* failureText, bool* corrupt) {
  CloseDatabase();
  values_.clear();
  Failure failure;
  auto fail = [&](Failure f) {
    *failureText = f.text;
    *corrupt = f.corrupt;
    CloseDatabase();
    values_.clear();
    return false;
  };

  std::error_code code;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), code);
  if (code) return fail({"cannot create " + path.parent_path().string() + ": " + code.message(), false});

  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // FailureOf reads the message while the connection is open; `fail` closes it afterwards.
  if (rc != SQLITE_OK) return fail(FailureOf(db_, rc, "open"));
  sqlite3_extended_result_codes(db_, 1);
  // SQLite may open a write-protected file read-only although read-write was asked for, and still
  // return success. Not marked corrupt, so that Open keeps the file and loads it read-only.
  if (sqlite3_db_readonly(db_, "main") == 1) return fail({"the file is read-only", false});
  // Lets a statement wait up to two seconds for another connection's lock before it fails as busy.
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);

  auto journal = QueryText(db_, kJournalMode, &failure);
  if (!journal) return fail(failure);
  if (*journal != "wal" && !kWholeFileJournal) Log::Warning("Preferences: WAL journal unavailable, using " + *journal);
  // In WAL mode NORMAL still commits every write to the log before the
  // call returns, so a killed process loses nothing; only a power cut
  // could cost the last writes. FULL would wait for the disk on every
  // write, which the game does many times a level.
  const char* sync = *journal == "wal" ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL";
  if (!Execute(db_, sync, &failure)) return fail(failure);

  auto check = QueryText(db_, "PRAGMA quick_check", &failure);
  if (!check) return fail(failure);
  // A sound file yields the single row "ok"; otherwise the first row describes damage. Its line
  // breaks are flattened to keep the log entry on one line.
  if (*check != "ok") {
    std::string reason = *check;
    for (char& c : reason)
      if (c == '\n') c = ' ';
    return fail({"quick check failed: " + reason, true});
  }

  auto tables = QueryText(db_, "SELECT count(*) FROM sqlite_master", &failure);
  if (!tables) return fail(failure);
  auto version = QueryText(db_, "PRAGMA user_version", &failure);
  if (!version) return fail(failure);
  // A new or empty file has no schema entries. Table, application id and version are written in
  // one transaction, so an interrupted creation leaves the count at 0 and the next open repeats
  // it. The value column has no declared type, so SQLite keeps text, integers and reals as they
  // were bound.
  if (*tables == "0") {
    std::string create =
        "BEGIN IMMEDIATE;"
        "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID;"
        "PRAGMA application_id=" +
        std::to_string(kApplicationId) +
        ";"
        "PRAGMA user_version=" +
        std::to_string(kSchemaVersion) +
        ";"
        "COMMIT;";
    if (!Execute(db_, create.c_str(), &failure)) return fail(failure);
  } else {
    auto application = QueryText(db_, "PRAGMA application_id", &failure);
    if (!application) return fail(failure);
    // Column names are joined in table order; a missing prefs table gives an empty string and
    // fails the comparison below.
    auto columns = QueryText(db_,
                             "SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('prefs') "
                             "ORDER BY cid)",
                             &failure);
    if (!columns) return fail(failure);
    // QueryText returns text, so the numbers are compared in decimal: the application id has to
    // read "1347506225". A mismatch is reported as corrupt, which makes Open set the file aside.
    if (*application != std::to_string(kApplicationId) || *version != std::to_string(kSchemaVersion) ||
        *columns != "key,kind,value")
      return fail(
          {"wrong schema (application " + *application + ", version " + *version + ", columns \"" + *columns + "\")",
           true});
  }

  if (!LoadValues(db_, values_, &failure)) return fail(failure);

  // Assigned before preparing, so that `fail` also finalises the statements already made when a
  // later one fails.
  statements_ = std::make_unique<Statements>();
  // One statement covers new and existing keys. It replaces the kind with the value, so a key may
  // change its type.
  const char* upsert =
      "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
  // Evaluation stops at the first failure, which leaves that statement's code in rc.
  if ((rc = sqlite3_prepare_v2(db_, upsert, -1, &statements_->upsert, nullptr)) != SQLITE_OK ||
      (rc = sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?1", -1, &statements_->remove, nullptr)) !=
          SQLITE_OK ||
      (rc = sqlite3_prepare_v2(db_, "DELETE FROM prefs", -1, &statements_->removeAll, nullptr)) != SQLITE_OK)
    return fail(FailureOf(db_, rc, "prepare"));
  return true;
}

std::optional<PreferenceStore::Value> PreferenceStore::Get(std::string_view key) const {
  auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

// get_if gives null for another type, so a key holding a number yields the default and is not
// converted.
std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
  auto found = values_.find(key);
  if (found != values_.end())
    if (auto* text = std::get_if<std::string>(&found->second)) return *text;
  return std::string(defaultValue);
}

long long PreferenceStore::GetLong(std::string_view key, long long defaultValue) const {
  auto found = values_.find(key);
  if (found != values_.end())
    if (auto* number = std::get_if<long long>(&found->second)) return *number;
  return defaultValue;
}

// A stored long outside int's range gives the default instead of wrapping: 3000000000 written by
// SetLong is not returned here.
int PreferenceStore::GetInt(std::string_view key, int defaultValue) const {
  auto found = values_.find(key);
  if (found != values_.end())
    if (auto* number = std::get_if<long long>(&found->second);
        number && *number >= std::numeric_limits<int>::min() && *number <= std::numeric_limits<int>::max())
      return static_cast<int>(*number);
  return defaultValue;
}

double PreferenceStore::GetDouble(std::string_view key, double defaultValue) const {
  auto found = values_.find(key);
  if (found != values_.end())
    if (auto* number = std::get_if<double>(&found->second)) return *number;
  return defaultValue;
}

// SetFloat widens to double without loss, so narrowing here restores the same float.
float PreferenceStore::GetFloat(std::string_view key, float defaultValue) const {
  return static_cast<float>(GetDouble(key, defaultValue));
}

bool PreferenceStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

bool PreferenceStore::SetString(std::string_view key, std::string_view value) { return Store(key, std::string(value)); }
bool PreferenceStore::SetLong(std::string_view key, long long value) { return Store(key, value); }
bool PreferenceStore::SetDouble(std::string_view key, double value) { return Store(key, value); }

bool PreferenceStore::SetStrings(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  BeginBatch();
  // Single results can be dropped: a failed Store sets batchFailed_, and EndBatch reports it.
  for (const auto& [key, value] : entries) (void)Store(key, std::string(value));
  return EndBatch();
}

void PreferenceStore::BeginBatch() {
  // Only the outermost call starts a transaction. The depth is counted before the check for a
  // database, so calls stay paired in memory-only stores too.
  if (batchDepth_++ > 0 || !db_) return;
  // IMMEDIATE takes the write lock now, so a lock conflict shows here and not at the first write.
  batchOpen_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  batchFailed_ = !batchOpen_;
  if (!batchOpen_) Log::Error(std::string("Preferences: starting a transaction failed: ") + sqlite3_errmsg(db_));
}

bool PreferenceStore::EndBatch() {
  if (batchDepth_ == 0) return true;  // no batch to end
  // An inner end commits nothing and only tells whether the batch has failed so far. With two
  // nested batches the depth goes from 2 to 1 here, and the second call reaches 0 and commits.
  if (--batchDepth_ > 0) return !batchFailed_;
  bool stored = !batchFailed_ && !readOnly_;
  if (batchOpen_) {
    if (stored && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      Log::Error(std::string("Preferences: committing failed: ") + sqlite3_errmsg(db_));
      stored = false;
    }
    // One failed write or a failed commit undoes the whole transaction in the file; the map is not
    // rolled back.
    if (!stored) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  // Store and the deletes hold this call back while a batch is open, so it is made once for all of
  // them.
  if (stored) StorageCommitted();
  batchOpen_ = false;
  batchFailed_ = false;
  return stored;
}

// SQLite is served before the map because the value is moved into the map at the end, after its
// text has been bound.
bool PreferenceStore::Store(std::string_view key, Value value) {
  bool stored = !readOnly_;
  if (db_) {
    sqlite3_stmt* statement = statements_->upsert;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view need not outlive the
    // call.
    sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (auto* text = std::get_if<std::string>(&value)) {
      sqlite3_bind_int(statement, 2, kKindText);
      sqlite3_bind_text(statement, 3, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else if (auto* number = std::get_if<long long>(&value)) {
      sqlite3_bind_int(statement, 2, kKindInteger);
      sqlite3_bind_int64(statement, 3, *number);
    } else {
      sqlite3_bind_int(statement, 2, kKindReal);
      sqlite3_bind_double(statement, 3, std::get<double>(value));
    }
    int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) {
      Log::Error("Preferences: writing key \"" + std::string(key) + "\" failed: " + sqlite3_errmsg(db_));
      stored = false;
      if (batchDepth_ > 0) batchFailed_ = true;
    }
    // The shared statement has to be reset before it can be bound again; clearing the bindings
    // also frees the copied text.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
  // Lookup works on the view itself, so a std::string key is built only when the key is new.
  auto found = values_.find(key);
  if (found != values_.end())
    found->second = std::move(value);
  else
    values_.emplace(std::string(key), std::move(value));
  if (stored && db_ && batchDepth_ == 0) StorageCommitted();
  return stored;
}

// Deleting an absent key succeeds, since a DELETE that matches no row still ends in SQLITE_DONE.
bool PreferenceStore::DeleteKey(std::string_view key) {
  bool stored = !readOnly_;
  if (db_) {
    sqlite3_stmt* statement = statements_->remove;
    sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) {
      Log::Error("Preferences: deleting key \"" + std::string(key) + "\" failed: " + sqlite3_errmsg(db_));
      stored = false;
      if (batchDepth_ > 0) batchFailed_ = true;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
  auto found = values_.find(key);
  if (found != values_.end()) values_.erase(found);
  if (stored && db_ && batchDepth_ == 0) StorageCommitted();
  return stored;
}

// Empties the table but keeps the file and its schema. Inside a batch, a rollback brings the rows
// back in the file while the map stays empty.
bool PreferenceStore::DeleteAll() {
  bool stored = !readOnly_;
  if (db_) {
    int rc = sqlite3_step(statements_->removeAll);
    if (rc != SQLITE_DONE) {
      Log::Error(std::string("Preferences: deleting all keys failed: ") + sqlite3_errmsg(db_));
      stored = false;
      if (batchDepth_ > 0) batchFailed_ = true;
    }
    sqlite3_reset(statements_->removeAll);
  }
  values_.clear();
  if (stored && db_ && batchDepth_ == 0) StorageCommitted();
  return stored;
}

namespace {
// A function-local static is initialised on first use, so the facade also works during static
// initialisation.
PreferenceStore*& BoundStore() {
  static PreferenceStore* store = nullptr;
  return store;
}
PreferenceStore& UnboundStore() {
  static PreferenceStore store;
  return store;
}
}  // namespace

// The pointer is not owned: the store must outlive its binding, and binding null returns to the
// fallback store. Values written while unbound are not carried over.
void PlayerPrefs::Bind(PreferenceStore* store) { BoundStore() = store; }
PreferenceStore& PlayerPrefs::Store() { return BoundStore() ? *BoundStore() : UnboundStore(); }

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
  return Store().GetString(key, defaultValue);
}
int PlayerPrefs::GetInt(std::string_view key, int defaultValue) { return Store().GetInt(key, defaultValue); }
float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) { return Store().GetFloat(key, defaultValue); }
namespace {
// The store has logged why the file refused the change; this says what it
// means for the game, which goes on from memory.
void KeptForThisRunOnly(bool stored, std::string_view what) {
  // A read-only store said once, when it opened, that nothing new is kept.
  if (!stored && !PlayerPrefs::Store().IsReadOnly())
    Log::Warning("PlayerPrefs: " + std::string(what) + " holds for this run only; the next start reads the old value");
}
}  // namespace

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
  KeptForThisRunOnly(Store().SetString(key, value), "\"" + std::string(key) + "\"");
}
// Stored as a 64-bit integer, so GetInt finds it but GetFloat gives its default.
void PlayerPrefs::SetInt(std::string_view key, int value) {
  KeptForThisRunOnly(Store().SetInt(key, value), "\"" + std::string(key) + "\"");
}
void PlayerPrefs::SetFloat(std::string_view key, float value) {
  KeptForThisRunOnly(Store().SetFloat(key, value), "\"" + std::string(key) + "\"");
}
void PlayerPrefs::SetStrings(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  KeptForThisRunOnly(Store().SetStrings(entries), "a transaction of " + std::to_string(entries.size()) + " texts");
}
// The store is looked up again when the batch ends, so the binding must not change while a Batch
// lives, or begin and end would reach different stores.
PlayerPrefs::Batch::Batch() { Store().BeginBatch(); }
// A destructor cannot return the result, so a batch that was not stored shows only in the log.
PlayerPrefs::Batch::~Batch() { KeptForThisRunOnly(Store().EndBatch(), "a transaction"); }
bool PlayerPrefs::HasKey(std::string_view key) { return Store().HasKey(key); }
void PlayerPrefs::DeleteKey(std::string_view key) {
  KeptForThisRunOnly(Store().DeleteKey(key), "deleting \"" + std::string(key) + "\"");
}
void PlayerPrefs::DeleteAll() { KeptForThisRunOnly(Store().DeleteAll(), "deleting every key"); }

}  // namespace platform
