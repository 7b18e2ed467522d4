#include "platform/preferences.h"

#include <sqlite3.h>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>
#include <vector>

#include "platform/data_folder.h"
#include "platform/log.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr int kSchemaVersion = 1;
constexpr int kApplicationId = 0x50515031;  // "PQP1"
constexpr int kBusyTimeoutMs = 2000;

enum Kind : int { kKindText = 0, kKindInteger = 1, kKindReal = 2 };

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
    return std::string(text ? reinterpret_cast<const char*>(text) : "");
  }
  if (rc == SQLITE_DONE) return std::string();
  *failure = FailureOf(db, rc, sql);
  return std::nullopt;
}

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

void MoveAside(const fs::path& path) {
  std::error_code code;
  fs::path aside = path;
  aside += ".corrupt";
  fs::rename(path, aside, code);
  if (code) fs::remove(path, code);
  for (const char* suffix : {"-wal", "-shm"}) {
    fs::path side = path;
    side += suffix;
    fs::path sideAside = aside;
    sideAside += suffix;
    fs::rename(side, sideAside, code);
    if (code) fs::remove(side, code);
  }
}

}  // namespace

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

PreferenceStore::PreferenceStore() = default;
PreferenceStore::~PreferenceStore() { Close(); }

void PreferenceStore::CloseDatabase() {
  statements_.reset();
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

void PreferenceStore::Close() {
  CloseDatabase();
  values_.clear();
  path_.clear();
}

void PreferenceStore::OpenInMemory() { Close(); }

bool PreferenceStore::OpenInDataFolder() {
  auto path = DataFolder::FullPath(kPreferencesFileName);
  return path && Open(*path);
}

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
  Log::Error("Preferences cannot be stored in " + path.string() + ", keeping them in memory only: " + failure);
  return false;
}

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
  if (rc != SQLITE_OK) return fail(FailureOf(db_, rc, "open"));
  sqlite3_extended_result_codes(db_, 1);
  if (sqlite3_db_readonly(db_, "main") == 1) return fail({"the file is read-only", false});
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);

  auto journal = QueryText(db_, "PRAGMA journal_mode=WAL", &failure);
  if (!journal) return fail(failure);
  if (*journal != "wal") Log::Warning("Preferences: WAL journal unavailable, using " + *journal);
  // In WAL mode NORMAL still commits every write to the log before the
  // call returns, so a killed process loses nothing; only a power cut
  // could cost the last writes. FULL would wait for the disk on every
  // write, which the game does many times a level.
  const char* sync = *journal == "wal" ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL";
  if (!Execute(db_, sync, &failure)) return fail(failure);

  auto check = QueryText(db_, "PRAGMA quick_check", &failure);
  if (!check) return fail(failure);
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
    auto columns = QueryText(db_,
                             "SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('prefs') "
                             "ORDER BY cid)",
                             &failure);
    if (!columns) return fail(failure);
    if (*application != std::to_string(kApplicationId) || *version != std::to_string(kSchemaVersion) ||
        *columns != "key,kind,value")
      return fail(
          {"wrong schema (application " + *application + ", version " + *version + ", columns \"" + *columns + "\")",
           true});
  }

  {
    Statement select(db_, "SELECT key, kind, value FROM prefs");
    if (!select.Ok()) return fail(FailureOf(db_, select.Rc(), "load"));
    while ((rc = sqlite3_step(select.Get())) == SQLITE_ROW) {
      sqlite3_stmt* row = select.Get();
      const unsigned char* keyText = sqlite3_column_text(row, 0);
      std::string key(keyText ? reinterpret_cast<const char*>(keyText) : "",
                      static_cast<std::size_t>(sqlite3_column_bytes(row, 0)));
      switch (sqlite3_column_int(row, 1)) {
        case kKindText: {
          const unsigned char* text = sqlite3_column_text(row, 2);
          values_[key] = std::string(text ? reinterpret_cast<const char*>(text) : "",
                                     static_cast<std::size_t>(sqlite3_column_bytes(row, 2)));
          break;
        }
        case kKindInteger:
          values_[key] = static_cast<long long>(sqlite3_column_int64(row, 2));
          break;
        case kKindReal:
          // SQLite keeps NaN as NULL.
          values_[key] = sqlite3_column_type(row, 2) == SQLITE_NULL ? std::numeric_limits<double>::quiet_NaN()
                                                                    : sqlite3_column_double(row, 2);
          break;
        default:
          Log::Warning("Preferences: ignoring key \"" + key + "\" of unknown kind");
          break;
      }
    }
    if (rc != SQLITE_DONE) return fail(FailureOf(db_, rc, "load"));
  }

  statements_ = std::make_unique<Statements>();
  const char* upsert =
      "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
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

float PreferenceStore::GetFloat(std::string_view key, float defaultValue) const {
  return static_cast<float>(GetDouble(key, defaultValue));
}

bool PreferenceStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

bool PreferenceStore::SetString(std::string_view key, std::string_view value) { return Store(key, std::string(value)); }
bool PreferenceStore::SetLong(std::string_view key, long long value) { return Store(key, value); }
bool PreferenceStore::SetDouble(std::string_view key, double value) { return Store(key, value); }

bool PreferenceStore::SetStrings(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  const bool inTransaction = db_ && sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (db_ && !inTransaction)
    Log::Error(std::string("Preferences: starting a transaction failed: ") + sqlite3_errmsg(db_));
  bool stored = !db_ || inTransaction;
  for (const auto& [key, value] : entries) stored = Store(key, std::string(value)) && stored;
  if (inTransaction) {
    if (stored && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      Log::Error(std::string("Preferences: committing failed: ") + sqlite3_errmsg(db_));
      stored = false;
    }
    if (!stored) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return stored;
}

bool PreferenceStore::Store(std::string_view key, Value value) {
  bool stored = true;
  if (db_) {
    sqlite3_stmt* statement = statements_->upsert;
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
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
  auto found = values_.find(key);
  if (found != values_.end())
    found->second = std::move(value);
  else
    values_.emplace(std::string(key), std::move(value));
  return stored;
}

bool PreferenceStore::DeleteKey(std::string_view key) {
  bool stored = true;
  if (db_) {
    sqlite3_stmt* statement = statements_->remove;
    sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) {
      Log::Error("Preferences: deleting key \"" + std::string(key) + "\" failed: " + sqlite3_errmsg(db_));
      stored = false;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
  auto found = values_.find(key);
  if (found != values_.end()) values_.erase(found);
  return stored;
}

bool PreferenceStore::DeleteAll() {
  bool stored = true;
  if (db_) {
    int rc = sqlite3_step(statements_->removeAll);
    if (rc != SQLITE_DONE) {
      Log::Error(std::string("Preferences: deleting all keys failed: ") + sqlite3_errmsg(db_));
      stored = false;
    }
    sqlite3_reset(statements_->removeAll);
  }
  values_.clear();
  return stored;
}

namespace {
PreferenceStore*& BoundStore() {
  static PreferenceStore* store = nullptr;
  return store;
}
PreferenceStore& UnboundStore() {
  static PreferenceStore store;
  return store;
}
}  // namespace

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
  if (!stored)
    Log::Warning("PlayerPrefs: " + std::string(what) + " holds for this run only; the next start reads the old value");
}
}  // namespace

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
  KeptForThisRunOnly(Store().SetString(key, value), "\"" + std::string(key) + "\"");
}
void PlayerPrefs::SetInt(std::string_view key, int value) {
  KeptForThisRunOnly(Store().SetInt(key, value), "\"" + std::string(key) + "\"");
}
void PlayerPrefs::SetFloat(std::string_view key, float value) {
  KeptForThisRunOnly(Store().SetFloat(key, value), "\"" + std::string(key) + "\"");
}
void PlayerPrefs::SetStrings(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  KeptForThisRunOnly(Store().SetStrings(entries), "a transaction of " + std::to_string(entries.size()) + " texts");
}
bool PlayerPrefs::HasKey(std::string_view key) { return Store().HasKey(key); }
void PlayerPrefs::DeleteKey(std::string_view key) {
  KeptForThisRunOnly(Store().DeleteKey(key), "deleting \"" + std::string(key) + "\"");
}
void PlayerPrefs::DeleteAll() { KeptForThisRunOnly(Store().DeleteAll(), "deleting every key"); }

}  // namespace platform
