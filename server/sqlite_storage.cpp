/*
 * Stores the backend's players, progress, rewards, analytics and console data in one SQLite
 * database. Writes go through RunWrite and submit to a queue that one writer thread drains in
 * batched transactions, so a job can read, decide and write with no other job in between. Reads
 * run on the calling thread, over a connection kept for that thread. Ratings are mirrored in count
 * tables that ranking() turns into positions, so code that changes a rating, its time or a rated
 * player's language must move the counts in the same job. The constructor migrates the schema
 * before starting its threads.
 */
#include "server/sqlite_storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "server/core_analytics.h"
#include "server/core_levels.h"
#include "server/core_rankings.h"
#include "server/player_json.h"
#include "server/schema.h"

namespace server {

namespace {

// Turns the connection's last error into a StorageError. It must run right after the failed call,
// because another SQLite call on the same handle would replace the code and message read here.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  // The extended code is needed to tell a foreign key failure from other constraint failures,
  // which share the low byte SQLITE_CONSTRAINT. Busy and locked are compared by the low byte
  // instead, so variants count too: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
  const int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
  const auto kind = code == SQLITE_CONSTRAINT_FOREIGNKEY ? StorageError::Kind::kUnknownPlayer
                    : (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED ? StorageError::Kind::kBusy
                                                                                     : StorageError::Kind::kFailed;
  throw StorageError(kind, what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// The chest with what its last claim granted (the claim of last_at's UTC day).
constexpr const char* kChestWithLastClaim =
    "SELECT c.last_at, c.last_day_number, COALESCE(k.benefit_type, ''), COALESCE(k.benefit_amount, 0) FROM chest c "
    "LEFT JOIN chest_claims k ON k.player_id = c.player_id AND k.utc_day = c.last_at / 86400 WHERE c.player_id = ?";

}  // namespace

// One open database handle with its prepared statements.
class SqliteStorage::Connection {
 public:
  // Takes ownership of the handle; the destructor closes it.
  explicit Connection(sqlite3* db) : db_(db) {}
  ~Connection() {
    // Statements go before the handle: sqlite3_close_v2 keeps a connection alive in the background
    // while a statement on it is not finalized.
    for (auto& [_, s] : stmts_) sqlite3_finalize(s);
    sqlite3_close_v2(db_);
  }
  sqlite3* db() { return db_; }

  // Runs text without caching it, and runs more than one statement if the text holds several.
  // Result rows are dropped. SQL built at run time belongs here and not in stmt(), whose cache
  // needs lasting addresses.
  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db_, "SQL failed");
  }

  // A statement, reset, for binding; statements are cached by their text.
  class Stmt {
   public:
    // Borrows a cached statement. Two live Stmt objects for the same literal would share one
    // sqlite3_stmt, so the first to be destroyed would reset the other; finish with one before
    // asking for the same text again.
    Stmt(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
    ~Stmt() {
      // The reset ends the statement's read, which would otherwise hold its snapshot open and keep
      // checkpoints from finishing. Clearing the bindings makes parameters that the next user
      // leaves unbound NULL; AddAudit and ShowPlayer depend on that.
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
    Stmt& bind(int i, int64_t v) {
      sqlite3_bind_int64(s_, i, v);
      return *this;
    }
    // Without this overload an int argument would be ambiguous between the int64_t and double
    // versions.
    Stmt& bind(int i, int v) { return bind(i, static_cast<int64_t>(v)); }
    Stmt& bind(int i, double v) {
      sqlite3_bind_double(s_, i, v);
      return *this;
    }
    Stmt& bind(int i, const std::string& v) {
      // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary such as the result of
      // WordsJson() may be gone by the time the statement runs. The length is passed, so the text
      // may contain zero bytes.
      sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      return *this;
    }
    // True while a row is there.
    bool step() {
      const int rc = sqlite3_step(s_);
      if (rc == SQLITE_ROW) return true;
      if (rc == SQLITE_DONE) return false;
      // fail() does not return, so an error never looks like the end of the rows.
      fail(db_, "SQL step");
    }
    // Steps to the end and ignores rows, for statements whose result is of no interest.
    void run() {
      while (step()) {}
    }
    int64_t i64(int col) { return sqlite3_column_int64(s_, col); }
    double dbl(int col) { return sqlite3_column_double(s_, col); }
    bool null(int col) { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
    std::string text(int col) {
      // sqlite3_column_text comes before sqlite3_column_bytes because it may convert the value,
      // and the length has to be that of the converted text. NULL reads as an empty string;
      // callers that must tell the two apart ask null() first.
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
      return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string();
    }

   private:
    sqlite3* db_;
    sqlite3_stmt* s_;
  };

  // Pass a string literal; raw() tells why.
  Stmt stmt(const char* sql) { return Stmt(db_, raw(sql)); }

  // Rows touched by the last finished INSERT, UPDATE or DELETE on this connection. Read it before
  // the next write: after ON CONFLICT DO NOTHING, 0 means the row was already there, and the
  // callers use that to detect repeats.
  int64_t changes() { return sqlite3_changes64(db_); }

  // Ends a read transaction (from a destructor: never throws; a read has
  // nothing to lose). The statement is cached like the others.
  void end_read() noexcept {
    try {
      sqlite3_stmt* commit = raw("COMMIT");
      // Stepped directly and not through Stmt, whose step() throws on an error code. The reset
      // makes the cached statement ready for the next read.
      sqlite3_step(commit);
      sqlite3_reset(commit);
    } catch (const std::exception&) {
      sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* raw(const char* sql) {
    // The lookup compares addresses, not text, so the pointer must stay valid and unchanged for
    // the connection's life. With the c_str() of a temporary, a later string at the same address
    // would get the wrong statement. Equal literals at two addresses merely cost a second cache
    // entry.
    auto it = stmts_.find(sql);
    if (it == stmts_.end()) {
      sqlite3_stmt* s = nullptr;
      // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept for long, so it
      // avoids the small lookaside memory meant for short-lived objects. Only the first statement
      // of the text is prepared, as the tail pointer is not asked for.
      if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        fail(db_, std::string("SQL prepare of ") + sql);
      }
      it = stmts_.emplace(sql, s).first;
    }
    return it->second;
  }

  std::unordered_map<const char*, sqlite3_stmt*> stmts_;  // keyed by the literal's address
};

namespace {
// Numbers start at 1, so the 0 in reader()'s per-thread memory matches no storage. A number is
// used because a new storage can be created at the address of a destroyed one, and an address
// would then lead a thread to a closed connection.
uint64_t NextStorageId() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

// Binds the tie blocks of `at` from parameter `first` on, one per scale (the
// count statements below name three).
static_assert(kTieScales == 3);
// The scales take consecutive parameters: with `first` 4, scale 0 goes to ?4, scale 1 to ?5 and
// scale 2 to ?6.
void BindTies(SqliteStorage::Connection::Stmt& s, int first, double at) {
  for (int scale = 0; scale < kTieScales; ++scale) s.bind(first + scale, TieBlock(at, scale));
}

// Moves the players-per-rating counts of one language's list, with those of
// the rating's block and of its tie blocks, by `delta` for a player of
// `rating` reached at `at`.
void CountLanguageRating(SqliteStorage::Connection& c, const std::string& language, int64_t rating, double at,
                         int delta) {
  // ?3 is both the first value of a new row and the step added to an existing one, so one
  // statement serves +1 and -1. A count that falls to 0 keeps its row, and the walks in ranking()
  // pass over it because it adds nothing.
  c.stmt(
       "INSERT INTO language_rating_counts(language, rating, players) VALUES(?1, ?2, ?3) "
       "ON CONFLICT(language, rating) DO UPDATE SET players = players + ?3")
      .bind(1, language)
      .bind(2, rating)
      .bind(3, delta)
      .run();
  // Integer division groups neighbouring ratings: block b starts at b * kRatingsPerBlock.
  // ranking() turns blocks back into rating ranges with the same constant.
  c.stmt(
       "INSERT INTO language_rating_block_counts(language, block, players) VALUES(?1, ?2, ?3) "
       "ON CONFLICT(language, block) DO UPDATE SET players = players + ?3")
      .bind(1, language)
      .bind(2, rating / kRatingsPerBlock)
      .bind(3, delta)
      .run();
  // One row per scale in a single insert. When a player is taken out, `at` must be the very time
  // they were counted in with; another time could fall in another tie block, and both blocks would
  // then be wrong for good.
  auto ties = c.stmt(
      "INSERT INTO language_rating_tie_counts(language, rating, scale, tie, players) "
      "VALUES(?1, ?2, 0, ?4, ?3), (?1, ?2, 1, ?5, ?3), (?1, ?2, 2, ?6, ?3) "
      "ON CONFLICT(language, rating, scale, tie) DO UPDATE SET players = players + ?3");
  ties.bind(1, language).bind(2, rating).bind(3, delta);
  BindTies(ties, 4, at);
  ties.run();
}

// The same for the list of every player, and for that of `language` when
// known.
void CountRating(SqliteStorage::Connection& c, const std::optional<std::string>& language, int64_t rating, double at,
                 int delta) {
  c.stmt(
       "INSERT INTO rating_counts(rating, players) VALUES(?1, ?2) "
       "ON CONFLICT(rating) DO UPDATE SET players = players + ?2")
      .bind(1, rating)
      .bind(2, delta)
      .run();
  c.stmt(
       "INSERT INTO rating_block_counts(block, players) VALUES(?1, ?2) "
       "ON CONFLICT(block) DO UPDATE SET players = players + ?2")
      .bind(1, rating / kRatingsPerBlock)
      .bind(2, delta)
      .run();
  auto ties = c.stmt(
      "INSERT INTO rating_tie_counts(rating, scale, tie, players) VALUES(?1, 0, ?3, ?2), (?1, 1, ?4, ?2), "
      "(?1, 2, ?5, ?2) ON CONFLICT(rating, scale, tie) DO UPDATE SET players = players + ?2");
  ties.bind(1, rating).bind(2, delta);
  BindTies(ties, 3, at);
  ties.run();
  // A player with no known language is in the overall list alone; MoveLanguage adds them to a
  // language's counts once one is set.
  if (language) CountLanguageRating(c, *language, rating, at, delta);
}
}  // namespace

// Runs `f` on the writer thread as one job and hands its result, or its exception, to the caller.
// The caller blocks meanwhile, so `f` may capture locals by reference. Never call it from inside a
// job: the writer would wait for itself forever.
template <typename F>
auto SqliteStorage::RunWrite(F&& f) -> std::invoke_result_t<F&, Connection&> {
  using R = std::invoke_result_t<F&, Connection&>;
  // A void result cannot be held in a std::optional, so it takes its own branch.
  if constexpr (std::is_void_v<R>) {
    submit([&](Connection& c) { f(c); });
  } else {
    // The optional spares R a default constructor. It is filled when submit() returns, because a
    // job that threw, or whose commit failed, makes submit() throw instead.
    std::optional<R> out;
    submit([&](Connection& c) { out.emplace(f(c)); });
    return std::move(*out);
  }
}

SqliteStorage::SqliteStorage(const std::string& path, Sync sync) : SqliteStorage(path, sync, WalLimits{}) {}

SqliteStorage::SqliteStorage(const std::string& path, Sync sync, WalLimits wal)
    : id_(NextStorageId()), path_(path), sync_(sync), wal_(wal) {
  // SQLite's memory statistics take a lock shared by every connection on
  // each allocation; nothing here reads them. Only takes effect before the
  // library's first use in the process.
  static const int kNoMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)kNoMemoryStatistics;
  // The schema is brought up to date on this thread's own reader connection, before the checkpoint
  // and writer threads exist to use the file.
  migrate(reader());
  checkpointer_ = std::thread([this] { CheckpointLoop(); });
  auto writer = OpenConnection();
  sqlite3_wal_hook(
      writer->db(),
      [](void* self, sqlite3*, const char*, int pages) {
        // Called on the writer thread after a commit with the WAL's current size in pages;
        // BoundWal reads it on that same thread right after the batch.
        static_cast<SqliteStorage*>(self)->wal_pages_ = pages;
        return SQLITE_OK;
      },
      this);
  // The connection moves into the thread, so the writer alone uses it and closes it when its loop
  // ends.
  writer_ = std::thread([this, c = std::move(writer)]() mutable { WriterLoop(std::move(c)); });
}

// A checkpoint copies the WAL back up to the last commit it saw; while
// writes go on, the file only starts again from its beginning once a
// checkpoint has caught up with the end, so under steady writes background
// checkpoints alone let it grow without end. The checkpoint thread does the
// bulk of the copying; when the file is large the writer copies what is left
// itself, with nothing being written meanwhile.
void SqliteStorage::BoundWal(Connection& c) {
  // Three ranges of WAL size. With, say, checkpoint_pages 1000 and catch_up_pages 4000, a WAL of
  // 900 pages is left alone, one of 2500 wakes the checkpoint thread, and one of 5000 makes the
  // writer copy the rest itself.
  if (wal_pages_ < wal_.checkpoint_pages) return;
  if (wal_pages_ < wal_.catch_up_pages) {
    {
      // The flag changes under the mutex so that the wake-up cannot fall between the thread's
      // check of the flag and its going to sleep.
      std::lock_guard<std::mutex> lock(checkpoint_mutex_);
      checkpoint_wanted_ = true;
    }
    checkpoint_cv_.notify_one();
    return;
  }
  int frames = 0, copied = 0;
  // A passive checkpoint copies what it can without waiting for readers. `frames` receives the
  // length of the WAL and `copied` how much of it is now in the database file.
  sqlite3_wal_checkpoint_v2(c.db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
  // A reader on an older snapshot keeps the copy from the end; the next
  // commit tries again, and past twice the bound the writer waits for the
  // readers of old snapshots to finish.
  if (copied < frames && frames >= 2 * wal_.catch_up_pages) {
    // RESTART waits through the busy handler, so for about the 5 s set in OpenConnection at most;
    // the callers of the current batch wait with it. With catch_up_pages at 4000, it starts at
    // 8000 frames with some still uncopied.
    sqlite3_wal_checkpoint_v2(c.db(), nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  }
}

// A write waiting for its batch.
struct SqliteStorage::Job {
  // The job lives on its caller's stack in submit(), and the queue holds a bare pointer. The
  // caller must therefore not leave before the writer is finished with it.
  std::function<void(Connection&)> fn;
  // Set by the writer if the job or its transaction failed; null means the write is committed.
  std::exception_ptr error;
  // Read and written under queue_mutex_.
  bool done = false;
  // One per job, so finishing a job wakes its own caller and not the others that wait.
  std::condition_variable cv;
};

void SqliteStorage::submit(std::function<void(Connection&)> fn) {
  Job job;
  job.fn = std::move(fn);
  std::unique_lock<std::mutex> lock(queue_mutex_);
  // Checked under the lock and before queueing, so a job is either refused here or still run: the
  // writer leaves only when the queue is empty.
  if (stopping_writer_) throw StorageError(StorageError::Kind::kBusy, "storage is closing");
  queue_.push_back(&job);
  queue_cv_.notify_one();
  // Waiting releases queue_mutex_, which lets the writer take the batch and other callers add
  // theirs.
  job.cv.wait(lock, [&] { return job.done; });
  // Rethrown on the caller's thread, where the job's own exception type is still intact.
  if (job.error) std::rethrow_exception(job.error);
}

// Group commit: every write waiting when the writer comes round goes into one
// transaction, each job inside a savepoint of its own (a job that throws is
// rolled back alone). A job's caller returns only after the COMMIT, so an
// answered write is in the WAL file before the answer leaves.
void SqliteStorage::WriterLoop(std::unique_ptr<Connection> c) {
  std::vector<Job*> batch;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(queue_mutex_);
      // Also wakes for stopping, yet jobs that are still queued then are run before the thread
      // ends.
      queue_cv_.wait(lock, [&] { return stopping_writer_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      // At most 256 jobs share a transaction, which bounds how long the first of them waits for
      // its answer: of 300 waiting, 256 go now and 44 in the next round.
      const size_t n = std::min<size_t>(queue_.size(), 256);
      batch.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
    }
    bool began = false;
    try {
      // IMMEDIATE takes the write lock at the start, where the busy timeout can wait for it. A
      // plain BEGIN would take it at the first write, and that can fail at once if another process
      // has committed since the job's first read.
      c->exec("BEGIN IMMEDIATE");
      began = true;
    } catch (...) {
      // No transaction, so no job was run; each caller gets the same error.
      for (Job* j : batch) j->error = std::current_exception();
    }
    if (began) {
      for (Job* j : batch) {
        try {
          // The savepoint keeps one job's failure from undoing its neighbours' work in the same
          // transaction.
          c->exec("SAVEPOINT job");
          j->fn(*c);
          c->exec("RELEASE job");
        } catch (...) {
          j->error = std::current_exception();
          try {
            // ROLLBACK TO undoes the job's changes but leaves the savepoint open; RELEASE then
            // removes it, so the next job does not nest inside it.
            c->exec("ROLLBACK TO job");
            c->exec("RELEASE job");
          } catch (...) {}
        }
      }
      try {
        c->exec("COMMIT");
      } catch (...) {
        const auto e = std::current_exception();
        for (Job* j : batch) {
          // A failed commit loses the work of the jobs that had succeeded, so they get its error.
          // Jobs that failed earlier keep their own, more telling one.
          if (!j->error) j->error = e;
        }
        try {
          // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail. If
          // SQLite has already rolled back, this fails instead, and that error is ignored.
          c->exec("ROLLBACK");
        } catch (...) {}
      }
      BoundWal(*c);  // before the answers: a write never outruns the bound
    }
    std::lock_guard<std::mutex> lock(queue_mutex_);
    for (Job* j : batch) {
      j->done = true;
      j->cv.notify_one();  // under the lock: the waiter cannot leave (and free the job) before
    }
    batch.clear();
  }
}

// No other thread may be using the storage by now. The writer goes first, so that queued writes
// finish and their callers are answered while the checkpoint thread still runs.
SqliteStorage::~SqliteStorage() {
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    stopping_writer_ = true;
  }
  queue_cv_.notify_all();
  if (writer_.joinable()) writer_.join();
  {
    std::lock_guard<std::mutex> lock(checkpoint_mutex_);
    stopping_ = true;
  }
  checkpoint_cv_.notify_all();
  if (checkpointer_.joinable()) checkpointer_.join();
  // A last full checkpoint keeps the WAL file small between runs.
  try {
    // Done when both threads have ended, as TRUNCATE needs the WAL free of writers and of readers
    // on old snapshots. A failure is ignored: the committed data stays in the WAL for the next
    // opening.
    reader().exec("PRAGMA wal_checkpoint(TRUNCATE)");
  } catch (...) {}
}

void SqliteStorage::CheckpointLoop() {
  std::unique_ptr<Connection> c;
  try {
    // The thread has a connection of its own because SQLite's per-connection lock is turned off.
    // If it cannot be opened, the thread ends and BoundWal's copying by the writer still limits
    // the WAL.
    c = OpenConnection();
  } catch (...) {
    return;
  }
  std::unique_lock<std::mutex> lock(checkpoint_mutex_);
  while (!stopping_) {
    // Wakes on request and otherwise after a second, so a small WAL that never reaches
    // checkpoint_pages is copied back as well.
    checkpoint_cv_.wait_for(lock, std::chrono::milliseconds(1000), [this] { return stopping_ || checkpoint_wanted_; });
    // Cleared before the copying, so a request that comes in during the checkpoint causes another
    // round and is not lost.
    checkpoint_wanted_ = false;
    if (stopping_) break;
    // Copying can take long; the lock is released so that the writer can set the flag, and the
    // destructor can stop the loop, without waiting for it.
    lock.unlock();
    sqlite3_wal_checkpoint_v2(c->db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    lock.lock();
  }
}

// Gives the calling thread its own connection and opens one on first use. The reference stays
// valid until the storage is destroyed: the Connection sits behind a pointer, so it does not move
// when readers_ grows.
SqliteStorage::Connection& SqliteStorage::reader() {
  struct Last {
    uint64_t storage = 0;
    Connection* connection = nullptr;
  };
  // Remembers the last storage this thread used, so the usual call takes no lock. A thread that
  // switches between two storages goes through the locked search at each switch.
  thread_local Last last;
  if (last.storage == id_) return *last.connection;
  std::lock_guard<std::mutex> lock(readers_mutex_);
  const auto me = std::this_thread::get_id();
  auto it = std::find_if(readers_.begin(), readers_.end(), [&](const Reader& r) { return r.thread == me; });
  // A thread that ended leaves its connection to the next one given its id.
  if (it == readers_.end()) it = readers_.insert(readers_.end(), Reader{me, OpenConnection()});
  last = Last{id_, it->connection.get()};
  return *last.connection;
}

std::unique_ptr<SqliteStorage::Connection> SqliteStorage::OpenConnection() {
  sqlite3* db = nullptr;
  // NOMUTEX removes SQLite's own lock on the connection, so two threads must never use one
  // connection at the same time. reader() and the two threads' private connections keep to that.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path_.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails; it carries the message and still
    // has to be closed. It is null only when there was no memory for it, and closing null does
    // nothing.
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    throw std::runtime_error("cannot open database " + path_ + ": " + msg);
  }
  auto c = std::make_unique<Connection>(db);
  sqlite3_busy_timeout(db, 5000);  // other processes on the same file
  c->exec("PRAGMA journal_mode=WAL");
  // FULL syncs the WAL at each commit. NORMAL leaves that to checkpoints: the database stays
  // consistent after a power cut, but the last commits may be gone.
  c->exec(sync_ == Sync::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
  // SQLite leaves foreign keys off by default and the setting belongs to the connection. Without
  // it, writes for a missing player would not fail as kUnknownPlayer.
  c->exec("PRAGMA foreign_keys=ON");
  c->exec("PRAGMA wal_autocheckpoint=0");  // see checkpoint_loop and BoundWal
  // Without a limit the WAL file keeps its largest size even after it starts again from the
  // beginning; this cuts it back at that point.
  c->exec(("PRAGMA journal_size_limit=" + std::to_string(wal_.journal_size_limit)).c_str());
  // Pages read straight from the file's mapping instead of copied into each
  // connection's small cache: a ranking page reads some fifty rows spread
  // over the players' table, and each copy was a system call.
  c->exec("PRAGMA mmap_size=1073741824");
  return c;
}

void SqliteStorage::migrate(Connection& c) {
  std::lock_guard<std::mutex> lock(write_mutex_);
  // IMMEDIATE makes a second process that opens the same file wait here; it then reads the version
  // the first one left and has nothing more to do.
  c.exec("BEGIN IMMEDIATE");
  try {
    int version = 0;
    {
      // In a scope of its own, so that the statement is reset before the schema changes and the
      // commit.
      auto s = c.stmt("PRAGMA user_version");
      if (s.step()) version = static_cast<int>(s.i64(0));
    }
    // A database from a newer server is refused before anything is changed, since this code does
    // not know its tables.
    if (version > kSchemaVersion) {
      throw std::runtime_error("database " + path_ + " has schema version " + std::to_string(version) +
                               ", newer than this server's " + std::to_string(kSchemaVersion));
    }
    const auto migrations = SchemaMigrations(SqlDialect::kSqlite);
    // Entry v takes the schema from version v to v + 1. A database at version 3 with
    // kSchemaVersion 5 runs entries 3 and 4 and ends at 5; a new one starts at 0 and runs them
    // all.
    for (int v = version; v < kSchemaVersion; ++v) {
      c.exec(migrations[static_cast<size_t>(v)].c_str());
      c.exec(("PRAGMA user_version=" + std::to_string(v + 1)).c_str());
    }
    c.exec("COMMIT");
  } catch (...) {
    c.exec("ROLLBACK");
    throw;
  }
}

int SqliteStorage::SchemaVersion() {
  Connection& c = reader();
  auto s = c.stmt("PRAGMA user_version");
  return s.step() ? static_cast<int>(s.i64(0)) : 0;
}

void SqliteStorage::CreateUser(const std::string& uid, const std::string& refresh_hash, int64_t now) {
  return RunWrite([&](Connection& c) {
    // There is no conflict clause, so a row that breaks a constraint reaches the caller as a
    // StorageError.
    c.stmt("INSERT INTO users(uid, refresh_hash, created_at, refreshed_at) VALUES(?1, ?2, ?3, ?3)")
        .bind(1, uid)
        .bind(2, refresh_hash)
        .bind(3, now)
        .run();
  });
}

std::optional<std::string> SqliteStorage::RotateRefresh(const std::string& presented, const std::string& next,
                                                        int64_t now, int64_t used_since) {
  return RunWrite([&](Connection& c) -> std::optional<std::string> {
    // Either the current or the previous hash is accepted, so a client that never received its new
    // token can retry. With current B and previous A, presenting B for C leaves current C and
    // previous B, while presenting A for C leaves current C and previous A. The right-hand sides
    // all read the row as it was before the update.
    auto s = c.stmt(
        "UPDATE users SET previous_refresh_hash = CASE WHEN refresh_hash = ?1 THEN refresh_hash "
        "ELSE previous_refresh_hash END, refresh_hash = ?2, refreshed_at = ?3 "
        "WHERE (refresh_hash = ?1 OR previous_refresh_hash = ?1) AND refreshed_at >= ?4 RETURNING uid");
    s.bind(1, presented).bind(2, next).bind(3, now).bind(4, used_since);
    // No row came back: the hash matches no user, or that user last refreshed before used_since.
    if (!s.step()) return std::nullopt;
    std::string uid = s.text(0);
    // The update is still active while its returned row is read; this steps it to its end.
    s.run();
    return uid;
  });
}

PlayerRecord SqliteStorage::FindOrCreatePlayer(const std::string& uid, const std::string& udid, int64_t now) {
  return RunWrite([&](Connection& c) {
    // An existing player keeps id, name and creation time; only udid is replaced.
    c.stmt(
         "INSERT INTO players(uid, udid, created_at) VALUES(?, ?, ?) ON CONFLICT(uid) DO UPDATE SET udid = "
         "excluded.udid")
        .bind(1, uid)
        .bind(2, udid)
        .bind(3, now)
        .run();
    PlayerRecord p;
    {
      // Reads the row back because the insert may have met an existing player, whose id and name
      // are not known here. It runs in the same job, so nothing can remove the row in between.
      auto s = c.stmt("SELECT id, uid, name FROM players WHERE uid = ?");
      s.bind(1, uid);
      if (!s.step()) throw std::runtime_error("player vanished");
      p = PlayerRecord{s.i64(0), s.text(1), s.text(2)};
    }
    return p;
  });
}

std::optional<PlayerRecord> SqliteStorage::GetPlayer(int64_t id) {
  Connection& c = reader();
  auto s = c.stmt("SELECT id, uid, name FROM players WHERE id = ?");
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return PlayerRecord{s.i64(0), s.text(1), s.text(2)};
}

bool SqliteStorage::SetPlayerName(int64_t id, const std::string& name) {
  return RunWrite([&](Connection& c) {
    c.stmt("UPDATE players SET name = ? WHERE id = ?").bind(1, name).bind(2, id).run();
    // SQLite counts matched rows even when the value stays the same, so false means that there is
    // no such player, not that the name was equal.
    const bool changed = c.changes() > 0;
    return changed;
  });
}

namespace {
// Takes the connection as a parameter so that it works both for readers and inside a job, where it
// sees the job's own uncommitted changes. No value means that the player has no stored record.
std::optional<ProgressRecord> ReadProgress(SqliteStorage::Connection& c, int64_t player) {
  auto s = c.stmt(
      "SELECT current_level, coins, reveal_hints, remove_hints, entered_in_game_day, opened_quest, "
      "completed_quest, days_in_row FROM progress WHERE player_id = ?");
  s.bind(1, player);
  if (!s.step()) return std::nullopt;
  ProgressRecord r;
  r.current_level = static_cast<int32_t>(s.i64(0));
  r.coins = static_cast<int32_t>(s.i64(1));
  r.reveal_hints = static_cast<int32_t>(s.i64(2));
  r.remove_hints = static_cast<int32_t>(s.i64(3));
  r.entered_in_game_day = s.dbl(4);
  r.opened_quest = s.text(5);
  r.completed_quest = s.text(6);
  r.days_in_row = static_cast<int32_t>(s.i64(7));
  return r;
}

// The roll-ups' reads and writes on the writer's connection (a
// RollupBatch calls them, once per player and write).
class SqliteRollups : public RollupStore {
 public:
  explicit SqliteRollups(SqliteStorage::Connection& c) : c_(c) {}
  std::optional<AnalyticsPlayer> LoadPlayer(int64_t player) override {
    auto s = c_.stmt(
        "SELECT first_day, level, level_day, language, variant, reveal_level, remove_level FROM analytics_players "
        "WHERE player_id = ?");
    s.bind(1, player);
    if (!s.step()) return std::nullopt;
    return AnalyticsPlayer{s.i64(0), s.i64(1), s.i64(2), s.text(3), s.text(4), s.i64(5), s.i64(6)};
  }
  // Replaces the whole row, so `p` must hold the values to keep as well as the changed ones.
  void SavePlayer(int64_t player, const AnalyticsPlayer& p) override {
    c_.stmt(
          "INSERT INTO analytics_players(player_id, first_day, level, level_day, language, variant, reveal_level, "
          "remove_level) VALUES(?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(player_id) DO UPDATE SET "
          "first_day = excluded.first_day, level = excluded.level, level_day = excluded.level_day, "
          "language = excluded.language, variant = excluded.variant, reveal_level = excluded.reveal_level, "
          "remove_level = excluded.remove_level")
        .bind(1, player)
        .bind(2, p.first_day)
        .bind(3, p.level)
        .bind(4, p.level_day)
        .bind(5, p.language)
        .bind(6, p.variant)
        .bind(7, p.reveal_level)
        .bind(8, p.remove_level)
        .run();
  }
  bool MarkActive(int64_t player, int64_t day) override {
    c_.stmt("INSERT INTO analytics_player_days(utc_day, player_id) VALUES(?, ?) ON CONFLICT DO NOTHING")
        .bind(1, day)
        .bind(2, player)
        .run();
    // True only for the first mark of that player on that day, which lets a caller count a player
    // once a day.
    return c_.changes() > 0;
  }
  bool WasActive(int64_t player, int64_t day) override {
    auto s = c_.stmt("SELECT 1 FROM analytics_player_days WHERE utc_day = ? AND player_id = ?");
    s.bind(1, day).bind(2, player);
    return s.step();
  }
  void AddCounts(const std::vector<CountDelta>& counts) override {
    for (const auto& k : counts) {
      // In the update a bare n is the stored count and excluded.n the incoming one, so repeated
      // deltas for the same key add up.
      c_.stmt(
            "INSERT INTO analytics_counts(series, day, num, bucket, label, variant, n) VALUES(?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT(series, day, num, bucket, label, variant) DO UPDATE SET n = n + excluded.n")
          .bind(1, k.series)
          .bind(2, k.day)
          .bind(3, k.num)
          .bind(4, k.bucket)
          .bind(5, k.label)
          .bind(6, k.variant)
          .bind(7, k.n)
          .run();
    }
  }

 private:
  SqliteStorage::Connection& c_;
};

// Stores the record and raises the rating (see Storage::put_progress); a
// player hidden through the console keeps their rating out meanwhile.
void StoreProgress(SqliteStorage::Connection& c, int64_t player, const ProgressRecord& r, double now,
                   int levels_per_minute) {
  // The record is stored whatever happens to the rating: the early returns below, for a hidden
  // player, a rating that does not rise or a rise that is held, leave this write in place.
  c.stmt(
       "INSERT INTO progress(player_id, current_level, coins, reveal_hints, remove_hints, entered_in_game_day, "
       "opened_quest, completed_quest, days_in_row, updated_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
       "ON CONFLICT(player_id) DO UPDATE SET current_level = excluded.current_level, coins = excluded.coins, "
       "reveal_hints = excluded.reveal_hints, remove_hints = excluded.remove_hints, "
       "entered_in_game_day = excluded.entered_in_game_day, opened_quest = excluded.opened_quest, "
       "completed_quest = excluded.completed_quest, days_in_row = excluded.days_in_row, "
       "updated_at = excluded.updated_at")
      .bind(1, player)
      .bind(2, r.current_level)
      .bind(3, r.coins)
      .bind(4, r.reveal_hints)
      .bind(5, r.remove_hints)
      .bind(6, r.entered_in_game_day)
      .bind(7, r.opened_quest)
      .bind(8, r.completed_quest)
      .bind(9, r.days_in_row)
      .bind(10, now)
      .run();
  // A negative level counts as rating 0, so ratings and their blocks do not go below zero here.
  const int64_t rating = r.current_level > 0 ? r.current_level : 0;
  std::optional<int64_t> old;
  std::optional<std::string> language;
  double since = 0;   // when the rating was reached, or the player made
  double old_at = 0;  // when the rating was reached, as its tie blocks count it
  {
    // The time is read twice on purpose: the coalesced one is the start of the rise that is
    // judged, while the raw rating_at is what the tie counts were made with.
    auto s = c.stmt(
        "SELECT rating, language, coalesce(rating_at, created_at), hidden_at IS NOT NULL, rating_at FROM players "
        "WHERE id = ?");
    s.bind(1, player);
    if (!s.step() || s.i64(3) != 0) return;
    if (!s.null(0)) old = s.i64(0);
    if (!s.null(1)) language = s.text(1);
    since = s.dbl(2);
    old_at = s.dbl(4);
  }
  // A player with no rating yet passes this test even at rating 0 and so enters the rankings.
  if (old && *old >= rating) return;  // the rating only rises
  if (!PlausibleRise(old.value_or(0), since, rating, now, levels_per_minute)) {
    // The rise is too fast to show, so it is kept aside. The highest held rating and the time of
    // the first one stay: 500 held at time 10 and then 700 at time 20 gives 700 held since 10, and
    // a later 600 changes nothing.
    c.stmt(
         "UPDATE players SET held_at = CASE WHEN held_rating IS NULL THEN ?3 ELSE held_at END, "
         "held_rating = max(coalesce(held_rating, 0), ?1) WHERE id = ?2")
        .bind(1, rating)
        .bind(2, player)
        .bind(3, now)
        .run();
    return;
  }
  // Accepting a rating clears a held one that it reaches. With 700 held, accepting 700 clears it,
  // while accepting 650 leaves it waiting.
  c.stmt(
       "UPDATE players SET rating = ?1, rating_at = ?2, "
       "held_rating = CASE WHEN held_rating <= ?1 THEN NULL ELSE held_rating END WHERE id = ?3")
      .bind(1, rating)
      .bind(2, now)
      .bind(3, player)
      .run();
  // The old rating leaves with the time it was counted at and the new one enters with `now`, the
  // value just stored in rating_at, so that the next change can find its tie blocks again.
  if (old) CountRating(c, language, *old, old_at, -1);
  CountRating(c, language, rating, now, +1);
}
}  // namespace

std::optional<ProgressRecord> SqliteStorage::GetProgress(int64_t player) { return ReadProgress(reader(), player); }

void SqliteStorage::PutProgress(int64_t player, const ProgressRecord& r, double now, int levels_per_minute) {
  RunWrite([&](Connection& c) {
    SqliteRollups store(c);
    RollupBatch rollups(store);
    // The roll-ups compare the previous record with the new one, so the old record has to be read
    // before StoreProgress overwrites it. `now` is in seconds; dividing by 86400 gives the UTC
    // day, so 172805 is day 2.
    RollUpProgress(rollups, player, ReadProgress(c, player), r, static_cast<int64_t>(now) / 86400);
    rollups.Finish();
    StoreProgress(c, player, r, now, levels_per_minute);
  });
}

std::optional<int64_t> SqliteStorage::HeldRating(int64_t player) {
  Connection& c = reader();
  // held_rating has two uses: a rise too fast to show, and the rating of a player hidden by
  // HidePlayer. Either one is returned here.
  auto s = c.stmt("SELECT held_rating FROM players WHERE id = ? AND held_rating IS NOT NULL");
  s.bind(1, player);
  if (!s.step()) return std::nullopt;
  return s.i64(0);
}

ChestRecord SqliteStorage::GetChest(int64_t player) {
  Connection& c = reader();
  auto s = c.stmt(kChestWithLastClaim);
  s.bind(1, player);
  // A player who never claimed gets a default record. A chest row without a matching claim still
  // gives its state, with no benefit type and amount 0.
  if (!s.step()) return {};
  return ChestRecord{ChestState{s.i64(0), static_cast<int32_t>(s.i64(1))}, s.text(2), static_cast<int32_t>(s.i64(3))};
}

ChestDecision SqliteStorage::ClaimChest(int64_t player, int64_t now,
                                        const std::function<ChestDecision(const ChestState&)>& decide) {
  return RunWrite([&](Connection& c) {
    ChestState state;
    {
      auto s = c.stmt("SELECT last_at, last_day_number FROM chest WHERE player_id = ?");
      s.bind(1, player);
      if (s.step()) state = ChestState{s.i64(0), static_cast<int32_t>(s.i64(1))};
    }
    // `decide` runs on the writer thread with a state that no other job can change before this one
    // ends, so two claims at once are judged one after the other. It must not write to this
    // storage, which would block the writer on itself.
    ChestDecision d = decide(state);
    // A refusal is handed back as it is, with nothing written.
    if (!d.ok) return d;
    // Rounds down for times before 1970 too, where plain division would round towards zero: -1
    // gives -((1 + 86399) / 86400) = -1, and -86401 gives -2. For later times, 86399 is day 0 and
    // 86400 is day 1.
    const int64_t day = now >= 0 ? now / 86400 : -((-now + 86399) / 86400);
    // The primary key (player, UTC day) refuses a second claim on one day even
    // if the decision above were wrong.
    c.stmt(
         "INSERT INTO chest_claims(player_id, utc_day, day_number, benefit_type, benefit_amount, created_at) "
         "VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING")
        .bind(1, player)
        .bind(2, day)
        .bind(3, d.day_number)
        .bind(4, d.benefit_type)
        .bind(5, d.benefit_amount)
        .bind(6, now)
        .run();
    // The day already has a claim, so a default decision is returned in place of the one `decide`
    // made, and the chest row keeps its state.
    if (c.changes() == 0) return ChestDecision{};
    c.stmt(
         "INSERT INTO chest(player_id, last_at, last_day_number) VALUES(?, ?, ?) "
         "ON CONFLICT(player_id) DO UPDATE SET last_at = excluded.last_at, last_day_number = excluded.last_day_number")
        .bind(1, player)
        .bind(2, now)
        .bind(3, d.day_number)
        .run();
    return d;
  });
}

std::vector<AchievementState> SqliteStorage::GetAchievements(int64_t player) {
  Connection& c = reader();
  auto s = c.stmt(
      "SELECT achievement_id, value, claimed_stage FROM achievements WHERE player_id = ? ORDER BY achievement_id");
  s.bind(1, player);
  std::vector<AchievementState> out;
  while (s.step()) out.push_back(AchievementState{static_cast<int>(s.i64(0)), s.i64(1), static_cast<int>(s.i64(2))});
  return out;
}

std::vector<bool> SqliteStorage::ApplyAchievementOps(int64_t player, const std::vector<AchievementOp>& ops,
                                                     const std::function<std::optional<bool>(int)>& cumulative,
                                                     int64_t now) {
  // One flag per operation, in the order of `ops`. It lives outside the job, and the caller
  // receives it only once the transaction is committed.
  std::vector<bool> applied(ops.size(), false);
  return RunWrite([&](Connection& c) {
    for (size_t i = 0; i < ops.size(); ++i) {
      const auto& op = ops[i];
      // The answer has three cases: no value for an id that is not known, which skips the
      // operation and leaves its flag false; true to add the value; false to replace it.
      const auto cum = cumulative(op.id);
      if (!cum) continue;
      // Recording the operation first is what makes a resend harmless: the row and the change of
      // value commit together or not at all.
      c.stmt(
           "INSERT INTO achievement_ops(player_id, operation_id, achievement_id, value, applied_at) "
           "VALUES(?, ?, ?, ?, ?) ON CONFLICT DO NOTHING")
          .bind(1, player)
          .bind(2, op.operation_id)
          .bind(3, op.id)
          .bind(4, op.value)
          .bind(5, now)
          .run();
      // Set for repeats as well, so the sender learns that the operation is done. An operation
      // that adds 5, sent twice, gives two true flags and a value raised by 5.
      applied[i] = true;
      if (c.changes() == 0) continue;  // seen before: applied already, nothing changes
      // The incoming value is clamped before it is added and the sum is clamped again, so the
      // total stops at the limit and does not wrap: 2147483640 plus 100 is stored as 2147483647.
      if (*cum) {
        // Adds, kept within the 32-bit range the game reads.
        c.stmt(
             "INSERT INTO achievements(player_id, achievement_id, value) VALUES(?, ?, max(-2147483648, min(2147483647, "
             "?))) "
             "ON CONFLICT(player_id, achievement_id) DO UPDATE SET "
             "value = max(-2147483648, min(2147483647, value + excluded.value))")
            .bind(1, player)
            .bind(2, op.id)
            .bind(3, op.value)
            .run();
      } else {
        // The value replaces the stored one, so of several such operations on one achievement the
        // last in the list wins.
        c.stmt(
             "INSERT INTO achievements(player_id, achievement_id, value) VALUES(?, ?, ?) "
             "ON CONFLICT(player_id, achievement_id) DO UPDATE SET value = excluded.value")
            .bind(1, player)
            .bind(2, op.id)
            .bind(3, op.value)
            .run();
      }
    }
    return applied;
  });
}

bool SqliteStorage::ClaimAchievementStage(int64_t player, int achievement_id, int64_t now,
                                          const std::function<bool(const AchievementState&)>& decide) {
  return RunWrite([&](Connection& c) {
    // An achievement with no row is judged as value 0 with no stage claimed.
    AchievementState st{achievement_id, 0, 0};
    {
      auto s = c.stmt("SELECT value, claimed_stage FROM achievements WHERE player_id = ? AND achievement_id = ?");
      s.bind(1, player).bind(2, achievement_id);
      if (s.step()) {
        st.value = s.i64(0);
        st.claimed_stage = static_cast<int>(s.i64(1));
      }
    }
    if (!decide(st)) return false;
    // Stages are claimed one at a time and in order: with claimed_stage 2, `decide` judges whether
    // stage 3 may follow.
    const int stage = st.claimed_stage + 1;
    c.stmt(
         "INSERT INTO achievement_claims(player_id, achievement_id, stage, created_at) VALUES(?, ?, ?, ?) "
         "ON CONFLICT DO NOTHING")
        .bind(1, player)
        .bind(2, achievement_id)
        .bind(3, stage)
        .bind(4, now)
        .run();
    // The claim for this stage already exists, so claimed_stage is left alone and the caller is
    // told no.
    if (c.changes() == 0) return false;
    // The value 0 is used only when the achievement has no row yet; an existing row keeps its
    // value and gets the new stage.
    c.stmt(
         "INSERT INTO achievements(player_id, achievement_id, value, claimed_stage) VALUES(?, ?, 0, ?) "
         "ON CONFLICT(player_id, achievement_id) DO UPDATE SET claimed_stage = excluded.claimed_stage")
        .bind(1, player)
        .bind(2, achievement_id)
        .bind(3, stage)
        .run();
    return true;
  });
}

namespace {
// The player's language becomes `language` unless it was set at a later
// time than `at`; a rated player's counts move with it.
void MoveLanguage(SqliteStorage::Connection& c, int64_t player, const std::string& language, int64_t at) {
  std::optional<int64_t> rating;
  double rating_at = 0;
  std::optional<std::string> was;
  {
    auto q = c.stmt("SELECT rating, language, language_at, rating_at FROM players WHERE id = ?");
    q.bind(1, player);
    if (!q.step()) return;
    if (!q.null(0)) rating = q.i64(0);
    if (!q.null(1)) was = q.text(1);
    // An equal time still wins, so of two settings with the same time the later call counts. With
    // language_at 100, a language set at 90 is ignored and one set at 100 is taken.
    if (!q.null(2) && q.i64(2) > at) return;
    rating_at = q.dbl(3);
  }
  c.stmt("UPDATE players SET language = ?, language_at = ? WHERE id = ?")
      .bind(1, language)
      .bind(2, at)
      .bind(3, player)
      .run();
  // The row above is updated even for the same language, to move language_at on, but counts move
  // only on a real change. A player who had no language compares as different and is just added.
  // The overall list stays as it is, because the rating does not change.
  if (rating && was != language) {
    if (was) CountLanguageRating(c, *was, *rating, rating_at, -1);
    CountLanguageRating(c, language, *rating, rating_at, +1);
  }
}
}  // namespace

bool SqliteStorage::SetPlayerLanguage(int64_t player, const std::string& language, int64_t at) {
  return RunWrite([&](Connection& c) {
    auto q = c.stmt("SELECT 1 FROM players WHERE id = ?");
    q.bind(1, player);
    // The result tells whether the player exists; it is true as well when MoveLanguage ignores an
    // older language.
    if (!q.step()) return false;
    MoveLanguage(c, player, language, at);
    return true;
  });
}

int SqliteStorage::AddSessions(int64_t player, const std::vector<SessionRow>& sessions, int64_t now) {
  return RunWrite([&](Connection& c) {
    SqliteRollups store(c);
    RollupBatch rollups(store);
    int stored = 0;
    for (const auto& s : sessions) {
      // A session already stored is skipped, along with its language and roll-ups, so a resent
      // upload counts nothing twice.
      c.stmt(
           "INSERT INTO sessions(player_id, session_id, start_date, language, record, received_at) "
           "VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING")
          .bind(1, player)
          .bind(2, s.session_id)
          .bind(3, s.start_date)
          .bind(4, s.language)
          .bind(5, s.record_json)
          .bind(6, now)
          .run();
      if (c.changes() == 0) continue;
      ++stored;
      // The session's own start time decides, so sessions may arrive in any order and the latest
      // one sets the language.
      MoveLanguage(c, player, s.language, s.start_date);
      RollUpSession(rollups, player, s);
    }
    // Called inside the job, so that the roll-ups are committed together with the sessions they
    // count.
    rollups.Finish();
    return stored;
  });
}

int SqliteStorage::AddAnalyticsEvents(int64_t player, const std::vector<AnalyticsEventRow>& events, int64_t now) {
  return RunWrite([&](Connection& c) {
    SqliteRollups store(c);
    RollupBatch rollups(store);
    int stored = 0;
    for (const auto& e : events) {
      // The day is that of the event itself, not of its arrival, so events uploaded late count on
      // the day they happened.
      const int64_t day = UtcDayOfMillis(e.time_ms);
      // ?8 says whether ?7 holds a level (the statement binds no NULL).
      c.stmt(
           "INSERT INTO analytics_events(player_id, event_id, name, event_time, utc_day, level, parameters, variant, "
           "language, received_at) VALUES(?1, ?2, ?3, ?4, ?5, CASE WHEN ?8 = 1 THEN ?7 END, ?6, ?9, ?10, ?11) "
           "ON CONFLICT DO NOTHING")
          .bind(1, player)
          .bind(2, e.event_id)
          .bind(3, e.name)
          .bind(4, e.time_ms)
          .bind(5, day)
          .bind(6, e.parameters_json)
          .bind(7, e.level.value_or(0))
          .bind(8, e.level ? 1 : 0)
          .bind(9, e.variant)
          .bind(10, e.language)
          .bind(11, now)
          .run();
      if (c.changes() == 0) continue;
      ++stored;
      // Reached only for an event that was new, which keeps the daily count in step with the
      // stored events.
      c.stmt(
           "INSERT INTO analytics_daily(utc_day, name, language, variant, events) VALUES(?, ?, ?, ?, 1) "
           "ON CONFLICT(utc_day, name, language, variant) DO UPDATE SET events = events + 1")
          .bind(1, day)
          .bind(2, e.name)
          .bind(3, e.language)
          .bind(4, e.variant)
          .run();
      RollUpEvent(rollups, player, e);
    }
    rollups.Finish();
    return stored;
  });
}

void SqliteStorage::CountClaim(int64_t player, const ClaimFacts& claim, int64_t day) {
  // A job of its own, so these counts commit separately from ClaimChest and ClaimAchievementStage.
  RunWrite([&](Connection& c) {
    SqliteRollups store(c);
    RollupBatch rollups(store);
    RollUpClaim(rollups, player, claim, day);
    rollups.Finish();
  });
}

namespace {
// Reads by position: both callers must select day, num, bucket, label, variant, the count and the
// second count in this order.
std::vector<CountRow> ReadCounts(SqliteStorage::Connection::Stmt& s) {
  std::vector<CountRow> rows;
  while (s.step()) rows.push_back(CountRow{s.i64(0), s.i64(1), s.i64(2), s.text(3), s.text(4), s.i64(5), s.i64(6)});
  return rows;
}
}  // namespace

std::vector<CountRow> SqliteStorage::AnalyticsCounts(const std::string& series, int64_t from_day, int64_t to_day) {
  // Both days are included. The constant 0 fills the second count, which has a meaning only in
  // AnalyticsTotals.
  auto s = reader().stmt(
      "SELECT day, num, bucket, label, variant, n, 0 FROM analytics_counts WHERE series = ? AND day BETWEEN ? AND ? "
      "AND n <> 0");
  s.bind(1, series).bind(2, from_day).bind(3, to_day);
  return ReadCounts(s);
}

std::vector<CountRow> SqliteStorage::AnalyticsTotals(const std::string& series, int64_t until_day) {
  // The first sum covers every day and the second only days up to and including until_day: with 3
  // on day 10, 4 on day 12 and until_day 10, the row holds 7 and 3. The day column is 0, since a
  // total belongs to no single day.
  auto s = reader().stmt(
      "SELECT 0, num, bucket, label, variant, sum(n), sum(CASE WHEN day <= ?2 THEN n ELSE 0 END) "
      "FROM analytics_counts WHERE series = ?1 GROUP BY num, bucket, label, variant HAVING sum(n) <> 0");
  s.bind(1, series).bind(2, until_day);
  return ReadCounts(s);
}

namespace {
// The statements of one ranking: every rated player, or those of one
// language (bound as ?9).
struct RankingSql {
  // The two instances below use the same parameter numbers and column order, so ranking() binds
  // both alike; ?9 is the one parameter that only the language version has.
  const char* blocks;  // block, players; from the top
  // rating, players of the ratings ?1 to ?2; from the top, or from the bottom
  const char* ratings_down;
  const char* ratings_up;
  // The players of rating ?1 ahead of the player of id ?7 who reached it at
  // ?6, plus ?11 times those of the ratings ?5 to ?10: those of the tie
  // blocks ?2, ?3 and ?4 (the player's, coarsest first) before the
  // player's, each within the coarser one, then those of their own 64 s
  // block (from time ?8) who reached it first.
  const char* ahead;
  const char* ties;  // tie, players of rating ?1 at scale ?2 for the tie blocks ?3 to ?4, in order
  // name, rating: ?2 players of rating ?1 from time ?4 on, after the first ?3 of them
  const char* page_from;
  const char* page_below;  // name, rating: the first ?2 players below rating ?1
};

// The SQL text spells out three scales and the factor 64, so a change to either constant must stop
// the build until the text follows.
static_assert(kTieScales == 3 && kTiesPerCoarserTie == 64);
// Adjacent literals are joined, so `list` is either empty or a condition that ends in AND. For a
// player in the 64 s tie block 8200, whose coarser blocks are 128 and 2, it sums scale 2 below 2,
// scale 1 from 128 to below 128 (none), scale 0 from 8192 to 8199, and then counts block 8200
// player by player.
#define PICTORA_AHEAD(counts, ties, list)                                      \
  "SELECT ?11 * (SELECT coalesce(sum(players), 0) FROM " counts " WHERE " list \
  "rating BETWEEN ?5 AND ?10) + "                                              \
  "(SELECT coalesce(sum(players), 0) FROM " ties " WHERE " list                \
  "rating = ?1 AND scale = 2 AND tie < ?2) + "                                 \
  "(SELECT coalesce(sum(players), 0) FROM " ties " WHERE " list                \
  "rating = ?1 AND scale = 1 AND tie >= ?2 * 64 AND tie < ?3) + "              \
  "(SELECT coalesce(sum(players), 0) FROM " ties " WHERE " list                \
  "rating = ?1 AND scale = 0 AND tie >= ?3 * 64 AND tie < ?4) + "              \
  "(SELECT count(*) FROM players WHERE rating IS NOT NULL AND " list           \
  "rating = ?1 AND rating_at >= ?8 AND "                                       \
  "(rating_at < ?6 OR (rating_at = ?6 AND id < ?7)))"

// The page queries order by rating downwards, then time, then id, which is the order the last part
// of `ahead` compares by. Change them together, or a player's position will not match their place
// on the page.
constexpr RankingSql kEveryPlayer{
    "SELECT block, players FROM rating_block_counts ORDER BY block DESC",
    "SELECT rating, players FROM rating_counts WHERE rating BETWEEN ?1 AND ?2 ORDER BY rating DESC",
    "SELECT rating, players FROM rating_counts WHERE rating BETWEEN ?1 AND ?2 ORDER BY rating",
    PICTORA_AHEAD("rating_counts", "rating_tie_counts", ""),
    "SELECT tie, players FROM rating_tie_counts WHERE rating = ?1 AND scale = ?2 AND tie BETWEEN ?3 AND ?4 "
    "ORDER BY tie",
    "SELECT name, rating FROM players WHERE rating IS NOT NULL AND rating = ?1 AND rating_at >= ?4 "
    "ORDER BY rating DESC, rating_at, id LIMIT ?2 OFFSET ?3",
    "SELECT name, rating FROM players WHERE rating IS NOT NULL AND rating < ?1 "
    "ORDER BY rating DESC, rating_at, id LIMIT ?2",
};

// Each query repeats the language condition and uses the tables kept per language, so players
// without a language do not appear here.
constexpr RankingSql kOneLanguage{
    "SELECT block, players FROM language_rating_block_counts WHERE language = ?9 ORDER BY block DESC",
    "SELECT rating, players FROM language_rating_counts WHERE language = ?9 AND rating BETWEEN ?1 AND ?2 "
    "ORDER BY rating DESC",
    "SELECT rating, players FROM language_rating_counts WHERE language = ?9 AND rating BETWEEN ?1 AND ?2 "
    "ORDER BY rating",
    PICTORA_AHEAD("language_rating_counts", "language_rating_tie_counts", "language = ?9 AND "),
    "SELECT tie, players FROM language_rating_tie_counts WHERE language = ?9 AND rating = ?1 AND scale = ?2 AND "
    "tie BETWEEN ?3 AND ?4 ORDER BY tie",
    "SELECT name, rating FROM players WHERE rating IS NOT NULL AND language = ?9 AND rating = ?1 AND rating_at >= ?4 "
    "ORDER BY rating DESC, rating_at, id LIMIT ?2 OFFSET ?3",
    "SELECT name, rating FROM players WHERE rating IS NOT NULL AND language = ?9 AND rating < ?1 "
    "ORDER BY rating DESC, rating_at, id LIMIT ?2",
};
#undef PICTORA_AHEAD
}  // namespace

// From the counts: the list's size and the block where the page starts (one
// pass over the blocks), then within that block the rating where it starts,
// and within that rating its 64 s tie block; the page is read from the index
// on (rating, time, id) from that tie block on, skipping only its players
// before the page, then below that rating. The player's position is the
// players of the blocks above theirs, of the higher ratings of their block,
// of the tie blocks of their rating before theirs, and of their own 64 s
// block who reached the rating first. A block's ratings are summed or
// walked from its nearer end (its count less the far side's).
RankingView SqliteStorage::ranking(int64_t player, const std::string& language, int64_t offset, int64_t limit) {
  const RankingSql& sql = language.empty() ? kEveryPlayer : kOneLanguage;
  Connection& c = reader();
  // Counts and players come from several statements; without one transaction around them a commit
  // in between could leave them disagreeing about where the page starts.
  c.stmt("BEGIN").run();  // everything of one snapshot
  // Ends the transaction on every return and on exceptions. It is declared before the statements
  // below, so they are destroyed first; one still open would hold the snapshot past the COMMIT.
  struct EndRead {
    Connection& c;
    ~EndRead() { c.end_read(); }
  } end_read{c};
  auto bind_language = [&](Connection::Stmt& s) {
    if (!language.empty()) s.bind(9, language);
  };

  RankingView view;
  // `limit` must not be negative, as the cast would make it an enormous size.
  view.page.reserve(static_cast<size_t>(limit));
  double own_at = 0;
  {
    // A hidden or unrated player has no rating and gets no row of their own.
    auto s = c.stmt("SELECT name, rating, rating_at, language FROM players WHERE id = ? AND rating IS NOT NULL");
    s.bind(1, player);
    if (s.step()) {
      view.own_rating = s.i64(1);
      // own_rating is given even when the player belongs to another language's list; `own`, with
      // its position, only when they are in the list asked for.
      if (language.empty() || (!s.null(3) && s.text(3) == language)) view.own = RankRow{s.text(0), s.i64(1), 0};
      own_at = s.dbl(2);
    }
  }
  const int64_t own_block = view.own ? view.own->rating / kRatingsPerBlock : -1;
  std::optional<int64_t> page_block;
  int64_t above = 0;  // players above page_block, then above the page's first rating
  int64_t page_block_players = 0;
  int64_t own_block_players = 0;
  int64_t ahead = 0;  // players ahead of the player
  {
    auto s = c.stmt(sql.blocks);
    bind_language(s);
    while (s.step()) {
      const int64_t block = s.i64(0), players = s.i64(1);
      // The page starts in the first block whose running total passes the offset. With blocks of
      // 10 and 30 players and offset 25, the first reaches 10 and the second 40, so the second is
      // taken with `above` 10.
      if (!page_block && view.total + players > offset) {
        page_block = block;
        above = view.total;
        page_block_players = players;
      }
      if (block > own_block) ahead += players;
      if (block == own_block) own_block_players = players;
      // The walk goes on to the last block after the page is found, because the total and the
      // player's own block may lie further down.
      view.total += players;
    }
  }
  if (view.own) {
    const int64_t rating = view.own->rating, first = own_block * kRatingsPerBlock;
    const int64_t last = first + kRatingsPerBlock - 1;
    // The higher ratings of the block, or the block less its ratings up to
    // the player's, whichever range is shorter.
    const bool from_top = last - rating <= rating - first;
    auto s = c.stmt(sql.ahead);
    bind_language(s);
    s.bind(1, rating).bind(2, TieBlock(own_at, 2)).bind(3, TieBlock(own_at, 1)).bind(4, TieBlock(own_at, 0));
    // From the top the range holds the players ahead and is added. From the bottom it holds the
    // player's rating and those below; it is subtracted here, and the block's whole count is added
    // back after the query. At the block's highest rating the range is empty and sums to 0.
    s.bind(5, from_top ? rating + 1 : first).bind(10, from_top ? last : rating).bind(11, from_top ? 1 : -1);
    // ?8 is the start time of the player's own finest tie block, so just that block's players are
    // read one by one.
    s.bind(6, own_at).bind(7, player).bind(8, static_cast<double>(TieBlock(own_at, 0)) * kTieWidths[0]);
    if (s.step()) ahead += s.i64(0) + (from_top ? 0 : own_block_players);
    // Positions start at 1.
    view.own->position = ahead + 1;
  }
  // The offset lies at or past the end of the list: the total and the player's own row are still
  // returned, with an empty page.
  if (!page_block) return view;
  // The rating where the page starts, walked from the nearer end of its block.
  std::optional<int64_t> start;
  {
    // Compares the block's players before the page with half the block. Both directions must find
    // the same rating and the same `above`.
    const bool from_top = offset - above < page_block_players / 2;
    auto s = c.stmt(from_top ? sql.ratings_down : sql.ratings_up);
    bind_language(s);
    s.bind(1, *page_block * kRatingsPerBlock).bind(2, *page_block * kRatingsPerBlock + kRatingsPerBlock - 1);
    int64_t reach = from_top ? above : above + page_block_players;  // the walked side's edge
    while (!start && s.step()) {
      const int64_t players = s.i64(1);
      // With 10 players above a block that holds rating 9 with 12 players and rating 8 with 18,
      // offset 25 is walked from the bottom: 40 - 18 = 22 is not past 25, so rating 8 is the start
      // with 22 above. From the top, 10 + 12 = 22 falls short and 22 + 18 = 40 passes, giving the
      // same.
      if (from_top ? reach + players > offset : reach - players <= offset) {
        start = s.i64(0);
        above = from_top ? reach : reach - players;
      } else {
        reach += from_top ? players : -players;
      }
    }
  }
  if (!start) return view;
  // Within that rating, the 64 s tie block where the page starts: down the
  // scales, each among the blocks of the coarser one found.
  int64_t skip = offset - above;  // the rating's players before the page
  // Lets the page query begin at the rating's first player if the tie counts do not lead to a
  // block.
  double from = -std::numeric_limits<double>::infinity();
  {
    int64_t first = std::numeric_limits<int64_t>::min(), last = std::numeric_limits<int64_t>::max();
    int64_t passed = 0;  // players of the blocks before the one found
    // Coarsest first. `passed` carries over between the scales, since the block found at one scale
    // is not counted but divided up at the next.
    for (int scale = kTieScales - 1; scale >= 0; --scale) {
      auto t = c.stmt(sql.ties);
      bind_language(t);
      t.bind(1, *start).bind(2, scale).bind(3, first).bind(4, last);
      std::optional<int64_t> tie;
      while (!tie && t.step()) {
        // With 7 to skip: a coarse block of 10 is entered with 0 passed; inside it a block of 4 is
        // passed and one of 6 entered; inside that a block of 3 is passed, making 7, and the next
        // block of 3 is entered. Nothing is left to skip there.
        if (passed + t.i64(1) > skip) {
          tie = t.i64(0);
        } else {
          passed += t.i64(1);
        }
      }
      if (!tie) break;  // counts behind the players: walk the whole rating
      // The 64 finer blocks inside the one just found become the range of the next scale.
      first = *tie * kTiesPerCoarserTie;
      last = first + kTiesPerCoarserTie - 1;
      if (scale == 0) {
        // `from` and `skip` change together and only at the finest scale, so leaving the loop
        // early keeps the pair that walks the whole rating.
        from = static_cast<double>(*tie) * kTieWidths[0];
        skip -= passed;
      }
    }
  }
  // The first row of the page is at offset + 1.
  int64_t position = offset;
  {
    auto s = c.stmt(sql.page_from);
    bind_language(s);
    // The remaining `skip` is an OFFSET that SQLite has to walk, which is why it was first cut
    // down to players within one tie block.
    s.bind(1, *start).bind(2, limit).bind(3, skip).bind(4, from);
    while (s.step()) view.page.push_back(RankRow{s.text(0), s.i64(1), ++position});
  }
  // The starting rating ran out before the page was full; the rest comes from lower ratings, which
  // need no skipping.
  if (static_cast<int64_t>(view.page.size()) < limit) {
    auto s = c.stmt(sql.page_below);
    bind_language(s);
    s.bind(1, *start).bind(2, limit - static_cast<int64_t>(view.page.size()));
    while (s.step()) view.page.push_back(RankRow{s.text(0), s.i64(1), ++position});
  }
  return view;
}

// ------------------------------------------------------------- console --

namespace {
// Every change the service serves moves the revision the processes watch.
void BumpContentRevision(SqliteStorage::Connection& c) {
  c.stmt("UPDATE content_revision SET revision = revision + 1 WHERE id = 1").run();
}

// `player`: the player the change was about (none: the column stays NULL).
void AddAudit(SqliteStorage::Connection& c, const AuditEntry& e, std::optional<int64_t> player = std::nullopt) {
  auto s = c.stmt("INSERT INTO console_audit(at, who, what, before, after, player_id) VALUES(?, ?, ?, ?, ?, ?)");
  s.bind(1, e.at).bind(2, e.who).bind(3, e.what).bind(4, e.before).bind(5, e.after);
  if (player) s.bind(6, *player);
  s.run();
}
}  // namespace

bool SqliteStorage::AddConsoleUser(const std::string& name, const std::string& password_hash, const AuditEntry& entry) {
  return RunWrite([&](Connection& c) {
    c.stmt("INSERT INTO console_users(name, password_hash, created_at) VALUES(?, ?, ?) ON CONFLICT DO NOTHING")
        .bind(1, name)
        .bind(2, password_hash)
        .bind(3, entry.at)
        .run();
    // The name is taken: the stored hash stays, and no audit entry is written for a user who was
    // not added.
    if (c.changes() == 0) return false;
    AddAudit(c, entry);
    return true;
  });
}

std::optional<std::string> SqliteStorage::ConsolePasswordHash(const std::string& name) {
  Connection& c = reader();
  auto s = c.stmt("SELECT password_hash FROM console_users WHERE name = ?");
  s.bind(1, name);
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

void SqliteStorage::StartConsoleSession(const std::string& id_hash, const ConsoleSession& session, int64_t now,
                                        const AuditEntry& entry) {
  RunWrite([&](Connection& c) {
    // Each new session first clears the expired ones of all users, so the table does not grow
    // without end.
    c.stmt("DELETE FROM console_sessions WHERE expires_at <= ?").bind(1, now).run();
    c.stmt("INSERT INTO console_sessions(id_hash, name, csrf, expires_at, created_at) VALUES(?, ?, ?, ?, ?)")
        .bind(1, id_hash)
        .bind(2, session.name)
        .bind(3, session.csrf)
        .bind(4, session.expires_at)
        .bind(5, now)
        .run();
    AddAudit(c, entry);
  });
}

std::optional<ConsoleSession> SqliteStorage::FindConsoleSession(const std::string& id_hash, int64_t now) {
  Connection& c = reader();
  // The comparison is strict, to match the delete at the start of a session: one that expires at
  // 100 is no longer found at 100.
  auto s = c.stmt("SELECT name, csrf, expires_at FROM console_sessions WHERE id_hash = ? AND expires_at > ?");
  s.bind(1, id_hash).bind(2, now);
  if (!s.step()) return std::nullopt;
  return ConsoleSession{s.text(0), s.text(1), s.i64(2)};
}

void SqliteStorage::EndConsoleSession(const std::string& id_hash, const AuditEntry& entry) {
  RunWrite([&](Connection& c) {
    // The audit entry is written even when there was no such session left to delete.
    c.stmt("DELETE FROM console_sessions WHERE id_hash = ?").bind(1, id_hash).run();
    AddAudit(c, entry);
  });
}

PrizeTables SqliteStorage::LoadPrizeTables() {
  Connection& c = reader();
  auto s = c.stmt("SELECT revision, config FROM prize_tables WHERE id = 1");
  if (!s.step()) return {};
  return PrizeTables{s.i64(0), s.text(1)};
}

bool SqliteStorage::SavePrizeTables(int64_t revision, const std::string& json, AuditEntry entry) {
  return RunWrite([&](Connection& c) {
    auto s = c.stmt("SELECT revision, config FROM prize_tables WHERE id = 1");
    const PrizeTables stored = s.step() ? PrizeTables{s.i64(0), s.text(1)} : PrizeTables{};
    // The caller passes the revision they edited. If two people both loaded revision 4, the first
    // save makes it 5 and the second, still presenting 4, is refused and does not overwrite the
    // first.
    if (stored.revision != revision) return false;
    c.stmt(
         "INSERT INTO prize_tables(id, revision, config) VALUES(1, ?1, ?2) "
         "ON CONFLICT(id) DO UPDATE SET revision = ?1, config = ?2")
        .bind(1, revision + 1)
        .bind(2, json)
        .run();
    // The audit entry shows what was really stored before; when nothing was, it keeps the `before`
    // the caller gave. `entry` is taken by value for this.
    if (!stored.json.empty()) entry.before = stored.json;
    AddAudit(c, entry);
    BumpContentRevision(c);
    return true;
  });
}

std::vector<ScheduledWord> SqliteStorage::LoadDailySchedule() {
  Connection& c = reader();
  auto s = c.stmt("SELECT language, utc_day, word_id, saved_at FROM daily_schedule");
  std::vector<ScheduledWord> out;
  while (s.step()) out.push_back(ScheduledWord{s.text(0), s.i64(1), static_cast<int>(s.i64(2)), s.i64(3)});
  return out;
}

void SqliteStorage::ScheduleDailyWords(const std::vector<ScheduledWord>& days, const std::vector<AuditEntry>& entries) {
  RunWrite([&](Connection& c) {
    // The whole list is one job, so a schedule is saved completely or not at all, and a later
    // entry for the same language and day replaces an earlier one.
    for (const auto& d : days) {
      c.stmt(
           "INSERT INTO daily_schedule(language, utc_day, word_id, saved_at) VALUES(?1, ?2, ?3, ?4) "
           "ON CONFLICT(language, utc_day) DO UPDATE SET word_id = ?3, saved_at = ?4")
          .bind(1, d.language)
          .bind(2, d.day)
          .bind(3, d.word_id)
          .bind(4, d.saved_at)
          .run();
    }
    for (const auto& e : entries) AddAudit(c, e);
    // One step per call is enough, however many days changed: watchers need only see that the
    // number moved.
    BumpContentRevision(c);
  });
}

int64_t SqliteStorage::ContentRevision() {
  Connection& c = reader();
  auto s = c.stmt("SELECT revision FROM content_revision WHERE id = 1");
  return s.step() ? s.i64(0) : 0;
}

std::vector<LevelDraft> SqliteStorage::LevelDrafts() {
  Connection& c = reader();
  auto s = c.stmt(
      "SELECT level, language, words, picture_0, picture_1, picture_2, picture_3, saved_by, saved_at "
      "FROM level_drafts ORDER BY level, language");
  std::vector<LevelDraft> out;
  while (s.step()) {
    LevelDraft d{static_cast<int>(s.i64(0)), s.text(1), WordsFromJson(s.text(2)), {}, s.text(7), s.i64(8)};
    // The four pictures are columns 3 to 6 and are converted back from the text form in which
    // SaveLevelDraft stores them.
    for (int i = 0; i < 4; ++i) d.pictures[static_cast<size_t>(i)] = PictureFromText(s.text(3 + i));
    out.push_back(std::move(d));
  }
  return out;
}

void SqliteStorage::SaveLevelDraft(const LevelDraft& d, const AuditEntry& entry) {
  RunWrite([&](Connection& c) {
    // A level has one draft per language, and saving again replaces it along with who saved it and
    // when.
    c.stmt(
         "INSERT INTO level_drafts(level, language, words, picture_0, picture_1, picture_2, picture_3, saved_by, "
         "saved_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT(level, language) DO UPDATE SET "
         "words = ?3, picture_0 = ?4, picture_1 = ?5, picture_2 = ?6, picture_3 = ?7, saved_by = ?8, saved_at = ?9")
        .bind(1, d.level)
        .bind(2, d.language)
        .bind(3, WordsJson(d.words))
        .bind(4, PictureText(d.pictures[0]))
        .bind(5, PictureText(d.pictures[1]))
        .bind(6, PictureText(d.pictures[2]))
        .bind(7, PictureText(d.pictures[3]))
        .bind(8, d.saved_by)
        .bind(9, d.saved_at)
        .run();
    AddAudit(c, entry);
    BumpContentRevision(c);
  });
}

void SqliteStorage::DiscardLevelDraft(int level, const std::string& language, const AuditEntry& entry) {
  RunWrite([&](Connection& c) {
    // A missing draft is no error; the audit entry and the new revision are written all the same.
    c.stmt("DELETE FROM level_drafts WHERE level = ? AND language = ?").bind(1, level).bind(2, language).run();
    AddAudit(c, entry);
    BumpContentRevision(c);
  });
}

std::vector<PublishedLevel> SqliteStorage::PublishedLevels() {
  Connection& c = reader();
  auto s = c.stmt(
      "SELECT level, language, word, picture_0, picture_1, picture_2, picture_3, published_at "
      "FROM published_levels ORDER BY level, language");
  std::vector<PublishedLevel> out;
  while (s.step()) {
    // The picture columns are passed on as stored, unlike those of a draft, which hold the
    // pictures themselves in text form.
    out.push_back(PublishedLevel{
        static_cast<int>(s.i64(0)), s.text(1), s.text(2), {s.text(3), s.text(4), s.text(5), s.text(6)}, s.i64(7)});
  }
  return out;
}

std::map<std::string, std::string> SqliteStorage::LevelPictures(const std::vector<std::string>& versions) {
  Connection& c = reader();
  std::map<std::string, std::string> out;
  for (const auto& v : versions) {
    auto s = c.stmt("SELECT jpeg FROM level_pictures WHERE version = ?");
    s.bind(1, v);
    // A version that is not stored is left out of the map, so a caller has to expect fewer entries
    // than it asked for.
    if (s.step()) out[v] = PictureFromText(s.text(0));
  }
  return out;
}

bool SqliteStorage::PublishLevels(int64_t revision, const std::vector<PublishedLevel>& levels,
                                  const std::map<std::string, std::string>& pictures,
                                  const std::vector<AuditEntry>& entries) {
  return RunWrite([&](Connection& c) {
    auto s = c.stmt("SELECT revision FROM content_revision WHERE id = 1");
    // Saving or discarding a draft, a new schedule, new prize tables and publishing all move this
    // revision, so a publish prepared from an older state is refused before anything is written.
    if (!s.step() || s.i64(0) != revision) return false;
    for (const auto& [version, jpeg] : pictures) {
      // A version already stored keeps its picture, so levels may share one and publishing again
      // adds no copy.
      c.stmt("INSERT INTO level_pictures(version, jpeg) VALUES(?, ?) ON CONFLICT DO NOTHING")
          .bind(1, version)
          .bind(2, PictureText(jpeg))
          .run();
    }
    for (const auto& l : levels) {
      c.stmt(
           "INSERT INTO published_levels(level, language, word, picture_0, picture_1, picture_2, picture_3, "
           "published_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(level, language) DO UPDATE SET "
           "word = ?3, picture_0 = ?4, picture_1 = ?5, picture_2 = ?6, picture_3 = ?7, published_at = ?8")
          .bind(1, l.level)
          .bind(2, l.language)
          .bind(3, l.word)
          .bind(4, l.pictures[0])
          .bind(5, l.pictures[1])
          .bind(6, l.pictures[2])
          .bind(7, l.pictures[3])
          .bind(8, l.published_at)
          .run();
    }
    // Every draft goes, also those of levels not in `levels`. A draft saved after the caller's
    // revision cannot be lost here, because saving it moved the revision and the check above
    // refused.
    c.stmt("DELETE FROM level_drafts").run();
    for (const auto& e : entries) AddAudit(c, e);
    BumpContentRevision(c);
    return true;
  });
}

std::vector<AuditEntry> SqliteStorage::AuditLog(int64_t limit) {
  Connection& c = reader();
  auto s = c.stmt("SELECT at, who, what, before, after FROM console_audit ORDER BY id DESC LIMIT ?");
  // The lower bound matters as well: SQLite takes a negative LIMIT as no limit at all.
  s.bind(1, std::clamp<int64_t>(limit, 0, kMaxAuditPage));
  std::vector<AuditEntry> out;
  while (s.step()) out.push_back(AuditEntry{s.i64(0), s.text(1), s.text(2), s.text(3), s.text(4)});
  return out;
}

// ------------------------------------------------------------- players --

std::vector<PlayerMatch> SqliteStorage::FindPlayers(std::optional<int64_t> id, const std::string& text, int64_t limit) {
  Connection& c = reader();
  const auto most = static_cast<size_t>(std::clamp<int64_t>(limit, 0, kMaxPlayerMatches));
  std::vector<PlayerMatch> out;
  // Shared by the three searches, so they fill one list up to `most`, in order of usefulness: the
  // id itself, names that start with the text, then names that contain it elsewhere.
  auto take = [&](Connection::Stmt& s) {
    while (out.size() < most && s.step()) {
      out.push_back(
          PlayerMatch{s.i64(0), s.text(1), s.null(2) ? std::nullopt : std::optional(s.i64(2)), s.i64(3) != 0});
    }
  };
  // Ids start at 1, so 0 leaves nobody out of the name parts.
  const int64_t by_id = id.value_or(0);
  if (id) {
    auto s = c.stmt("SELECT id, name, rating, hidden_at IS NOT NULL FROM players WHERE id = ?");
    s.bind(1, *id);
    take(s);
  }
  const std::string literal = LikeLiteral(text);
  {
    auto s = c.stmt(
        "SELECT id, name, rating, hidden_at IS NOT NULL FROM players WHERE name LIKE ?1 ESCAPE '\\' AND id <> ?2 "
        "ORDER BY id LIMIT ?3");
    // Asks only for the places still free; when the list is full this is LIMIT 0 and nothing is
    // read.
    s.bind(1, literal + "%").bind(2, by_id).bind(3, static_cast<int64_t>(most - out.size()));
    take(s);
  }
  // Names that start with the text are left out because the query before had them. For "cat",
  // "catfish" comes from that one and "bobcat" from this one. LIKE ignores the case of ASCII
  // letters.
  auto s = c.stmt(
      "SELECT id, name, rating, hidden_at IS NOT NULL FROM players WHERE name LIKE ?1 ESCAPE '\\' "
      "AND NOT name LIKE ?2 ESCAPE '\\' AND id <> ?3 ORDER BY id LIMIT ?4");
  s.bind(1, "%" + literal + "%").bind(2, literal + "%").bind(3, by_id).bind(4, static_cast<int64_t>(most - out.size()));
  take(s);
  return out;
}

namespace {
std::optional<PlayerState> ReadPlayerState(SqliteStorage::Connection& c, int64_t player) {
  auto s = c.stmt("SELECT name, rating, hidden_at IS NOT NULL FROM players WHERE id = ?");
  s.bind(1, player);
  if (!s.step()) return std::nullopt;
  // Joins the rating from the player's row with the stored record, which can differ: a held or
  // hidden rating leaves the record ahead of it.
  return PlayerState{s.text(0), ReadProgress(c, player), s.null(1) ? std::nullopt : std::optional(s.i64(1)),
                     s.i64(2) != 0};
}

// Both callers select the same seven columns in this order; the first two are the entry's id and
// its player.
std::vector<PlayerAuditEntry> ReadPlayerAudit(SqliteStorage::Connection::Stmt& s) {
  std::vector<PlayerAuditEntry> out;
  while (s.step()) {
    out.push_back(
        PlayerAuditEntry{s.i64(0), s.i64(1), AuditEntry{s.i64(2), s.text(3), s.text(4), s.text(5), s.text(6)}});
  }
  return out;
}
}  // namespace

std::optional<PlayerCard> SqliteStorage::FindPlayerCard(int64_t player) {
  Connection& c = reader();
  PlayerCard card;
  {
    auto s = c.stmt(
        "SELECT id, uid, name, created_at, rating, coalesce(language, ''), held_rating, coalesce(held_at, 0), "
        "hidden_at FROM players WHERE id = ?");
    s.bind(1, player);
    // A missing player is the one case without a card; other parts that have no rows keep their
    // defaults.
    if (!s.step()) return std::nullopt;
    card.player = PlayerRecord{s.i64(0), s.text(1), s.text(2)};
    card.created_at = s.i64(3);
    if (!s.null(4)) card.rating = s.i64(4);
    card.language = s.text(5);
    if (!s.null(6)) card.held_rating = s.i64(6);
    card.held_at = s.dbl(7);
    if (!s.null(8)) card.hidden_at = s.i64(8);
  }
  card.progress = ReadProgress(c, player);
  {
    auto s = c.stmt("SELECT updated_at FROM progress WHERE player_id = ?");
    s.bind(1, player);
    if (s.step()) card.progress_at = s.dbl(0);
  }
  {
    auto s = c.stmt(
        "SELECT session_id, start_date, language, record FROM sessions WHERE player_id = ? "
        "ORDER BY start_date DESC, session_id DESC LIMIT ?");
    // Sessions and chest claims are cut to the newest kCardRows, so the card stays small for a
    // long-time player.
    s.bind(1, player).bind(2, kCardRows);
    while (s.step()) card.sessions.push_back(SessionRow{s.i64(0), s.i64(1), s.text(2), s.text(3)});
  }
  {
    auto s = c.stmt(
        "SELECT utc_day, day_number, benefit_type, benefit_amount, created_at FROM chest_claims WHERE player_id = ? "
        "ORDER BY utc_day DESC LIMIT ?");
    s.bind(1, player).bind(2, kCardRows);
    while (s.step()) {
      card.chest_claims.push_back(
          ChestClaimRow{s.i64(0), static_cast<int32_t>(s.i64(1)), s.text(2), static_cast<int32_t>(s.i64(3)), s.i64(4)});
    }
  }
  // Uses the same connection as `c`, since reader() returns one connection per thread.
  card.achievements = GetAchievements(player);
  auto s = c.stmt(
      "SELECT id, player_id, at, who, what, before, after FROM console_audit WHERE player_id = ? "
      "ORDER BY id DESC LIMIT ?");
  s.bind(1, player).bind(2, kMaxAuditPage);
  card.audit = ReadPlayerAudit(s);
  return card;
}

std::optional<PlayerAuditEntry> SqliteStorage::FindPlayerAuditEntry(int64_t id) {
  Connection& c = reader();
  // An entry that is not about a player counts as not found, as the result has to name one.
  auto s = c.stmt(
      "SELECT id, player_id, at, who, what, before, after FROM console_audit WHERE id = ? AND player_id IS NOT NULL");
  s.bind(1, id);
  auto entries = ReadPlayerAudit(s);
  if (entries.empty()) return std::nullopt;
  return entries.front();
}

namespace {
// The rating leaves the rankings and waits in held_rating; uploads store
// the record only, until the player is shown again.
void HidePlayer(SqliteStorage::Connection& c, int64_t player, double now) {
  std::optional<int64_t> rating;
  std::optional<std::string> language;
  double rating_at = 0;
  {
    auto s = c.stmt("SELECT rating, language, rating_at FROM players WHERE id = ?");
    s.bind(1, player);
    if (!s.step()) return;
    if (!s.null(0)) rating = s.i64(0);
    if (!s.null(1)) language = s.text(1);
    rating_at = s.dbl(2);
  }
  // The right-hand sides read the old row, so held_rating receives the rating before it turns
  // NULL. It also replaces a rise that was being held. rating_at is left in place for ShowPlayer.
  c.stmt("UPDATE players SET hidden_at = ?, held_rating = rating, rating = NULL WHERE id = ?")
      .bind(1, static_cast<int64_t>(now))
      .bind(2, player)
      .run();
  // Taken out with the values read before the update, the ones the player was counted with.
  if (rating) CountRating(c, language, *rating, rating_at, -1);
}

void ShowPlayer(SqliteStorage::Connection& c, int64_t player, double now, int levels_per_minute) {
  std::optional<int64_t> kept;
  std::optional<std::string> language;
  double since = 0;
  {
    auto s = c.stmt("SELECT held_rating, coalesce(rating_at, created_at), language FROM players WHERE id = ?");
    s.bind(1, player);
    if (!s.step()) return;
    if (!s.null(0)) kept = s.i64(0);
    since = s.dbl(1);
    if (!s.null(2)) language = s.text(2);
  }
  // Uploads went on storing the record while the player was hidden, so the level may be past the
  // kept rating; both go into the decision.
  const auto record = ReadProgress(c, player);
  const ShownRating shown = RatingShownAgain(
      kept, since, record ? std::optional<int64_t>(record->current_level) : std::nullopt, now, levels_per_minute);
  // Unbound parameters are NULL.
  auto s = c.stmt(
      "UPDATE players SET hidden_at = NULL, rating = ?1, rating_at = CASE WHEN ?1 IS NULL THEN rating_at ELSE ?2 END, "
      "held_rating = ?3, held_at = ?4 WHERE id = ?5");
  // A missing rating stays unbound and thus NULL, and the CASE in the statement then keeps the old
  // rating_at.
  if (shown.rating) s.bind(1, *shown.rating);
  s.bind(2, shown.rating_at);
  if (shown.held) s.bind(3, *shown.held);
  s.bind(4, now).bind(5, player);
  s.run();
  // Counted with exactly the rating_at that was stored, so that a later change takes the player
  // out of the same tie blocks.
  if (shown.rating) CountRating(c, language, *shown.rating, shown.rating_at, +1);
}
}  // namespace

PlayerChangeOutcome SqliteStorage::ChangePlayer(int64_t player, const PlayerChange& change, double now,
                                                int levels_per_minute, AuditEntry entry) {
  return RunWrite([&](Connection& c) {
    // Read inside the job, so the state compared and written to the audit is the one that the
    // change is applied to.
    const auto before = ReadPlayerState(c, player);
    if (!before) return PlayerChangeOutcome::kNoPlayer;
    switch (change.kind) {
      case PlayerChange::Kind::kRename:
        // Returning before any write means that a change without effect leaves no audit entry.
        if (before->name == change.name) return PlayerChangeOutcome::kUnchanged;
        c.stmt("UPDATE players SET name = ? WHERE id = ?").bind(1, change.name).bind(2, player).run();
        break;
      case PlayerChange::Kind::kRestore:
        // Goes by the rules of an upload: a lower record is stored but does not lower the rating,
        // and for a hidden player the rating stays untouched. Unlike PutProgress, it adds nothing
        // to the analytics roll-ups.
        StoreProgress(c, player, change.progress, now, levels_per_minute);
        break;
      case PlayerChange::Kind::kHide:
        if (before->hidden) return PlayerChangeOutcome::kUnchanged;
        HidePlayer(c, player, now);
        break;
      case PlayerChange::Kind::kShow:
        if (!before->hidden) return PlayerChangeOutcome::kUnchanged;
        ShowPlayer(c, player, now, levels_per_minute);
        break;
    }
    entry.before = PlayerStateJson(*before);
    // Read again after the change, so the entry shows its real result, such as a rating that was
    // held. The player was found earlier in this job, so there is a value to dereference.
    entry.after = PlayerStateJson(*ReadPlayerState(c, player));
    AddAudit(c, entry, player);
    return PlayerChangeOutcome::kChanged;
  });
}

}  // namespace server
