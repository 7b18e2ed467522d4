#include "server/postgres_storage.h"

#include <libpq-fe.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "server/core_analytics.h"
#include "server/core_levels.h"
#include "server/core_rankings.h"
#include "server/parse_number.h"
#include "server/player_json.h"
#include "server/schema.h"

namespace server {

namespace {

constexpr int64_t kMigrationLock = 0x7069637472610001;  // pg_advisory_xact_lock key of the migration
constexpr int kCountShardLock = 0x70696374;             // pg_try_advisory_lock(key, shard) of a count shard
constexpr int kCountShards = 64;                        // shards a process may lease

// The chest with what its last claim granted (the claim of last_at's UTC day).
constexpr const char* kChestWithLastClaim =
    "SELECT c.last_at, c.last_day_number, COALESCE(k.benefit_type, ''), COALESCE(k.benefit_amount, 0) FROM chest c "
    "LEFT JOIN chest_claims k ON k.player_id = c.player_id AND k.utc_day = c.last_at / 86400 "
    "WHERE c.player_id = $1::bigint";

// The URL without its password, for messages.
std::string Redacted(const std::string& url) {
  const auto scheme = url.find("://");
  const auto at = url.find('@');
  if (scheme == std::string::npos || at == std::string::npos || at < scheme) return url;
  const auto colon = url.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

// A libpq message without its line break.
std::string LibpqMessage(const char* text) {
  std::string msg = text;
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
  return msg;
}

// A failed result's SQLSTATE ("" when there is none).
std::string SqlState(const PGresult* r) {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  return state ? state : "";
}

// Why `sql` failed with result `r` (null when none came), as the service
// answers it.
StorageError SqlFailure(const PGresult* r, PGconn* conn, bool connection_ok, const char* sql) {
  const std::string code = SqlState(r);
  const std::string msg = LibpqMessage(r ? PQresultErrorMessage(r) : PQerrorMessage(conn));
  auto kind = StorageError::Kind::kFailed;
  if (code == "23503") {
    kind = StorageError::Kind::kUnknownPlayer;  // foreign_key_violation
  } else if (!connection_ok || code.starts_with("08") || code.starts_with("57P")) {
    kind = StorageError::Kind::kBusy;  // connection lost, server shutting down
  }
  return StorageError(kind, std::string("SQL failed (") + code + "): " + msg + " in: " + sql);
}

// A column the database gave as a number; an empty text (a NULL) reads 0.
int64_t ToInt(const char* text) { return ParseNumber<int64_t>(text).value_or(0); }

}  // namespace

// A query's answer; owns the PGresult.
class PgResult {
 public:
  explicit PgResult(PGresult* r) : r_(r) {}
  ~PgResult() { PQclear(r_); }
  PgResult(PgResult&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;

  int rows() const { return PQntuples(r_); }
  bool null(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
  std::string text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
  }
  int64_t i64(int row, int col) const { return ToInt(PQgetvalue(r_, row, col)); }
  double dbl(int row, int col) const { return ParseNumber<double>(PQgetvalue(r_, row, col)).value_or(0); }
  int64_t affected() const { return ToInt(PQcmdTuples(r_)); }
  const PGresult* get() const { return r_; }

 private:
  PGresult* r_;
};

// A parameter in text form.
struct PgParam {
  PgParam(int64_t v) : text(std::to_string(v)) {}
  PgParam(int v) : text(std::to_string(v)) {}
  PgParam(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    text = buf;
  }
  PgParam(const std::string& v) : text(v) {}
  std::string text;
};

// One connection with its prepared statements.
class PostgresStorage::Connection {
 public:
  explicit Connection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      const std::string msg = LibpqMessage(conn_ ? PQerrorMessage(conn_) : "out of memory");
      PQfinish(conn_);
      conn_ = nullptr;
      throw StorageError(StorageError::Kind::kBusy, "cannot connect to " + Redacted(url) + ": " + msg);
    }
    // Each statement is prepared once and run many times: planned once, not
    // for each run's values (planning the ranking costs about what running
    // it does), and never compiled (JIT pays only for long queries; these
    // are all short).
    try {
      Exec("SET plan_cache_mode = force_generic_plan; SET jit = off");
    } catch (...) {
      PQfinish(conn_);
      throw;
    }
  }
  ~Connection() { PQfinish(conn_); }
  bool healthy() const { return !broken_ && PQstatus(conn_) == CONNECTION_OK; }

  // A statement without parameters, not prepared (transaction control, DDL).
  void Exec(const char* sql) { Check(PQexec(conn_, sql), sql); }

  // A prepared statement: `sql` is prepared on this connection on first use
  // and named after its text's address (every statement is a literal).
  PgResult Run(const char* sql, std::initializer_list<PgParam> params = {}) { return RunWith(sql, params); }
  PgResult Run(const char* sql, const std::vector<PgParam>& params) { return RunWith(sql, params); }

  // One statement of a pipeline: a prepared one, or (no parameters, not
  // prepared) transaction control.
  struct Step {
    const char* sql;
    std::vector<PgParam> params;
    bool prepared = true;
  };

  // Sends every step in one go (pipeline mode: one round trip) and returns
  // each step's result; nullopt when any failed (the rest then come back
  // aborted). A transaction the steps began stays open unless they end it,
  // or one failed, which rolls it back.
  std::optional<std::vector<PgResult>> Pipeline(const std::vector<Step>& steps) {
    std::vector<std::string> names;
    names.reserve(steps.size());
    for (const auto& st : steps)
      names.push_back(st.prepared ? Prepare(st.sql, static_cast<int>(st.params.size())) : "");
    if (PQenterPipelineMode(conn_) != 1) return std::nullopt;
    bool sent = true;
    for (size_t i = 0; i < steps.size() && sent; ++i) {
      const auto values = Values(steps[i].params);
      sent = steps[i].prepared ? PQsendQueryPrepared(conn_, names[i].c_str(), static_cast<int>(values.size()),
                                                     values.data(), nullptr, nullptr, 0) == 1
                               : PQsendQueryParams(conn_, steps[i].sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    }
    sent = sent && PQpipelineSync(conn_) == 1;
    bool ok = sent;
    std::vector<PgResult> results;
    if (sent) {
      // Each step's results end with a null; the pipeline ends with its sync.
      for (size_t i = 0; i < steps.size(); ++i) {
        while (PGresult* r = PQgetResult(conn_)) {
          const auto status = PQresultStatus(r);
          ok = ok && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
          results.emplace_back(r);
        }
      }
      PGresult* sync = PQgetResult(conn_);
      ok = ok && sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
      PQclear(sync);
    }
    if (PQexitPipelineMode(conn_) != 1) broken_ = true;  // results left unread: not to be used again
    if (!ok && !broken_ && PQtransactionStatus(conn_) != PQTRANS_IDLE) {
      PQclear(PQexec(conn_, "ROLLBACK"));  // a failed transaction stays open past the sync
    }
    if (!ok || broken_) return std::nullopt;
    return results;
  }

  void Rollback() {
    if (!broken_ && PQtransactionStatus(conn_) != PQTRANS_IDLE) PQclear(PQexec(conn_, "ROLLBACK"));
  }

 private:
  // The name of `sql`, prepared on this connection.
  std::string Prepare(const char* sql, int param_count) {
    char name[32];
    std::snprintf(name, sizeof name, "s%p", static_cast<const void*>(sql));
    if (!prepared_.count(sql)) {
      Check(PQprepare(conn_, name, sql, param_count, nullptr), sql);
      prepared_.insert(sql);
    }
    return name;
  }

  template <typename Params>
  PgResult RunWith(const char* sql, const Params& params) {
    const std::string name = Prepare(sql, static_cast<int>(params.size()));
    const auto values = Values(params);
    return Check(
        PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0), sql);
  }

  template <typename Params>
  static std::vector<const char*> Values(const Params& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p.text.c_str());
    return values;
  }

  PgResult Check(PGresult* r, const char* sql) {
    PgResult result(r);
    const auto status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
    const std::string code = SqlState(r);
    if (code == "40001" || code == "40P01") throw Retry{};  // serialization_failure, deadlock_detected
    throw SqlFailure(r, conn_, healthy(), sql);
  }

 public:
  struct Retry {};  // thrown when the transaction may succeed when run again

 private:
  PGconn* conn_;
  bool broken_ = false;  // left in a state no further statement can use
  std::unordered_set<const char*> prepared_;
};

PostgresStorage::PostgresStorage(const std::string& url, int pool_size)
    : url_(url), pool_([this] { return std::make_unique<Connection>(url_); }, std::max(1, pool_size)) {
  try {
    auto c = pool_.Acquire();
    Migrate(*c);
    LeaseCountShard();
  } catch (const StorageError& e) {
    throw std::runtime_error(e.what());
  }
}

PostgresStorage::~PostgresStorage() = default;

template <typename F>
auto PostgresStorage::InTransaction(F&& fn) -> decltype(fn(std::declval<Connection&>())) {
  for (int attempt = 0;; ++attempt) {
    auto c = pool_.Acquire();
    try {
      c->Exec("BEGIN");
      if constexpr (std::is_void_v<decltype(fn(*c))>) {
        fn(*c);
        c->Exec("COMMIT");
        return;
      } else {
        auto out = fn(*c);
        c->Exec("COMMIT");
        return out;
      }
    } catch (const Connection::Retry&) {
      if (c->healthy()) c->Exec("ROLLBACK");
      if (attempt >= 4) throw StorageError(StorageError::Kind::kBusy, "transaction kept conflicting");
    } catch (...) {
      if (c->healthy()) {
        try {
          c->Exec("ROLLBACK");
        } catch (...) {}
      }
      throw;
    }
  }
}

void PostgresStorage::Migrate(Connection& c) {
  c.Exec("BEGIN");
  try {
    c.Run("SELECT pg_advisory_xact_lock($1::bigint)", {kMigrationLock});
    c.Exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
    int version = 0;
    {
      const PgResult r = c.Run("SELECT version FROM schema_version");
      if (r.rows() > 0) {
        version = static_cast<int>(r.i64(0, 0));
      } else {
        c.Exec("INSERT INTO schema_version(version) VALUES(0)");
      }
    }
    if (version > kSchemaVersion) {
      throw std::runtime_error("the database has schema version " + std::to_string(version) +
                               ", newer than this server's " + std::to_string(kSchemaVersion));
    }
    const auto migrations = SchemaMigrations(SqlDialect::kPostgres);
    for (int v = version; v < kSchemaVersion; ++v) {
      c.Exec(migrations[static_cast<size_t>(v)].c_str());
      c.Run("UPDATE schema_version SET version = $1::integer", {v + 1});
    }
    c.Exec("COMMIT");
  } catch (...) {
    try {
      c.Exec("ROLLBACK");
    } catch (...) {}
    throw;
  }
}

// Each process adds its count changes to rows of a shard no other living
// process writes, so that their batches never wait for each other's count
// rows: the lowest shard whose advisory lock is free, held by a connection
// kept for that alone while the process lives. A restarted process takes
// the lowest free shard again once its old session has gone, so the shards
// in use stay about as many as the processes running at once. Readers sum
// every shard, so where a change lands never alters a count: when every
// shard is taken, or the lease's connection was lost and another process
// took the shard, two processes share one and merely wait for each other.
void PostgresStorage::LeaseCountShard() {
  shard_lease_ = std::make_unique<Connection>(url_);
  for (int shard = 0; shard < kCountShards; ++shard) {
    if (shard_lease_->Run("SELECT pg_try_advisory_lock($1::integer, $2::integer)", {kCountShardLock, shard})
            .text(0, 0) == "t") {
      shard_ = shard;
      return;
    }
  }
  shard_ = static_cast<int>(shard_lease_->Run("SELECT pg_backend_pid() % $1::integer", {kCountShards}).i64(0, 0));
}

int PostgresStorage::SchemaVersion() {
  auto c = pool_.Acquire();
  const PgResult r = c->Run("SELECT version FROM schema_version");
  return r.rows() > 0 ? static_cast<int>(r.i64(0, 0)) : 0;
}

void PostgresStorage::CreateUser(const std::string& uid, const std::string& refresh_hash, int64_t now) {
  auto c = pool_.Acquire();
  c->Run("INSERT INTO users(uid, refresh_hash, created_at, refreshed_at) VALUES($1, $2, $3::bigint, $3::bigint)",
         {uid, refresh_hash, now});
}

std::optional<std::string> PostgresStorage::RotateRefresh(const std::string& presented, const std::string& next,
                                                          int64_t now, int64_t used_since) {
  auto c = pool_.Acquire();
  const PgResult r = c->Run(
      "UPDATE users SET previous_refresh_hash = CASE WHEN refresh_hash = $1 THEN refresh_hash "
      "ELSE previous_refresh_hash END, refresh_hash = $2, refreshed_at = $3::bigint "
      "WHERE (refresh_hash = $1 OR previous_refresh_hash = $1) AND refreshed_at >= $4::bigint RETURNING uid",
      {presented, next, now, used_since});
  if (r.rows() == 0) return std::nullopt;
  return r.text(0, 0);
}

PlayerRecord PostgresStorage::FindOrCreatePlayer(const std::string& uid, const std::string& udid, int64_t now) {
  auto c = pool_.Acquire();
  const PgResult r = c->Run(
      "INSERT INTO players(uid, udid, created_at) VALUES($1, $2, $3::bigint) "
      "ON CONFLICT(uid) DO UPDATE SET udid = excluded.udid RETURNING id, uid, name",
      {uid, udid, now});
  return PlayerRecord{r.i64(0, 0), r.text(0, 1), r.text(0, 2)};
}

std::optional<PlayerRecord> PostgresStorage::GetPlayer(int64_t id) {
  auto c = pool_.Acquire();
  const PgResult r = c->Run("SELECT id, uid, name FROM players WHERE id = $1::bigint", {id});
  if (r.rows() == 0) return std::nullopt;
  return PlayerRecord{r.i64(0, 0), r.text(0, 1), r.text(0, 2)};
}

bool PostgresStorage::SetPlayerName(int64_t id, const std::string& name) {
  auto c = pool_.Acquire();
  return c->Run("UPDATE players SET name = $1 WHERE id = $2::bigint", {name, id}).affected() > 0;
}

namespace {
#define PICTORA_PROGRESS_COLUMNS \
  "current_level, coins, reveal_hints, remove_hints, entered_in_game_day, opened_quest, completed_quest, days_in_row"

// The record in the PICTORA_PROGRESS_COLUMNS of the first row from column
// `col` on; none when they are null (no record).
std::optional<ProgressRecord> ProgressOf(const PgResult& r, int col) {
  if (r.rows() == 0 || r.null(0, col)) return std::nullopt;
  ProgressRecord p;
  p.current_level = static_cast<int32_t>(r.i64(0, col));
  p.coins = static_cast<int32_t>(r.i64(0, col + 1));
  p.reveal_hints = static_cast<int32_t>(r.i64(0, col + 2));
  p.remove_hints = static_cast<int32_t>(r.i64(0, col + 3));
  p.entered_in_game_day = r.dbl(0, col + 4);
  p.opened_quest = r.text(0, col + 5);
  p.completed_quest = r.text(0, col + 6);
  p.days_in_row = static_cast<int32_t>(r.i64(0, col + 7));
  return p;
}

std::optional<ProgressRecord> ReadProgress(PostgresStorage::Connection& c, int64_t player) {
  return ProgressOf(c.Run("SELECT " PICTORA_PROGRESS_COLUMNS " FROM progress WHERE player_id = $1::bigint", {player}),
                    0);
}
}  // namespace

std::optional<ProgressRecord> PostgresStorage::GetProgress(int64_t player) {
  auto c = pool_.Acquire();
  return ReadProgress(*c, player);
}

namespace {
// One statement, so one round trip and atomic on its own: the record is
// stored, and when the level raises the player's rating (the row locked and
// checked again after any wait), the rating and the counts move with it.
//
// Count shards. The counts are the rows every batch touches (the levels
// being played now), and a batch holds the rows it moved until its commit.
// So each process moves only the rows of its own shard ($14; see
// LeaseCountShard), and readers sum the shards: two processes' batches
// raising the same ratings then never wait for each other's count rows.
//
// Lock order. Every transaction that moves counts takes its locks in one
// order: the players' rows by id, then the rows of rating_counts by rating,
// then those of language_rating_counts, rating_block_counts,
// language_rating_block_counts, rating_tie_counts and
// language_rating_tie_counts, each by its key. That order still matters: a
// process's own transactions share its shard, processes share a player's
// row, and two processes may share a shard when every shard is taken. This
// statement keeps the order for one player (its count statements run in
// the order written). A batch must not simply run it once per upload: the
// second upload's rating_counts rows would then be locked after the
// first's language_rating_counts rows, and another batch on the same shard
// doing the same the other way round deadlocks (waiting, too, on a count
// row that the other inserted and has not yet committed). So a batch first
// stores the records and raises the ratings, players by id (kRaiseRating),
// and then moves every count it gathered, one statement per table
// (kCountRatings...).
//
// Both begin with the record stored and, when the level raises the player's
// rating at a plausible pace (`old.plausible`: PlausibleRise of
// core_rankings.cpp, in SQL), the rating raised; an implausible rise is kept
// in held_rating instead (`held`); a player hidden through the console
// keeps their rating out (no `old` row). `raised` has one row when the rating rose:
// the rating before (null when none), when it was reached, and the
// language. `previous` is the record stored before this one (read in the
// same statement, so that an upload costs one statement). Each part names
// the player's row by `p.id = $1` itself: joined to `old` alone, the plan
// (made once for all values) scanned the whole table when it held few
// players, through the dead rows that every raise leaves (a raise moves an
// indexed column, so it is never a HOT update).
#define PICTORA_SAVE_AND_RAISE                                                                                     \
  "WITH previous AS (SELECT " PICTORA_PROGRESS_COLUMNS                                                             \
  " FROM progress WHERE player_id = $1::bigint"                                                                    \
  "), saved AS ("                                                                                                  \
  "  INSERT INTO progress(player_id, current_level, coins, reveal_hints, remove_hints, entered_in_game_day, "      \
  "  opened_quest, completed_quest, days_in_row, updated_at) VALUES($1::bigint, $2::integer, $3::integer, "        \
  "  $4::integer, $5::integer, $6::double precision, $7, $8, $9::integer, $10::double precision) "                 \
  "  ON CONFLICT(player_id) DO UPDATE SET current_level = excluded.current_level, coins = excluded.coins, "        \
  "  reveal_hints = excluded.reveal_hints, remove_hints = excluded.remove_hints, "                                 \
  "  entered_in_game_day = excluded.entered_in_game_day, opened_quest = excluded.opened_quest, "                   \
  "  completed_quest = excluded.completed_quest, days_in_row = excluded.days_in_row, "                             \
  "  updated_at = excluded.updated_at RETURNING player_id"                                                         \
  "), old AS ("                                                                                                    \
  "  SELECT p.id, p.rating, p.rating_at, p.language, $12::integer <= 0 OR $11::bigint - coalesce(p.rating, 0) <= " \
  "  $12::integer * greatest(($10::double precision - coalesce(p.rating_at, p.created_at)) / 60.0, 1.0) "          \
  "  AS plausible FROM players p JOIN saved ON p.id = saved.player_id "                                            \
  "  WHERE p.id = $1::bigint AND (p.rating IS NULL OR p.rating < $11::bigint) AND p.hidden_at IS NULL "            \
  "  FOR UPDATE OF p"                                                                                              \
  "), held AS ("                                                                                                   \
  "  UPDATE players p SET held_rating = greatest(coalesce(p.held_rating, 0), $11::bigint), "                       \
  "  held_at = CASE WHEN p.held_rating IS NULL THEN $10::double precision ELSE p.held_at END FROM old "            \
  "  WHERE p.id = $1::bigint AND p.id = old.id AND NOT old.plausible RETURNING 1"                                  \
  "), raised AS ("                                                                                                 \
  "  UPDATE players p SET rating = $11::bigint, rating_at = $10::double precision, "                               \
  "  held_rating = CASE WHEN p.held_rating <= $11::bigint THEN NULL ELSE p.held_rating END FROM old "              \
  "  WHERE p.id = $1::bigint AND p.id = old.id AND old.plausible "                                                 \
  "  RETURNING old.rating AS was, coalesce(old.rating_at, 0) AS was_at, old.language AS language"

// Both answer one row: whether the rating rose, from what rating reached
// when, the player's language, and the record stored before (nulls when
// none).
#define PICTORA_RAISED_AND_PREVIOUS                                                                \
  " SELECT (SELECT count(*) FROM raised), (SELECT was FROM raised), (SELECT was_at FROM raised), " \
  "(SELECT language FROM raised), p.* FROM (SELECT 1) AS one LEFT JOIN previous p ON true"

const std::string kPutProgress = SpellWords(
    PICTORA_SAVE_AND_RAISE
    "), moved AS ("  // a player off the old rating, onto the new one
    "  SELECT was AS rating, was_at AS at, -1 AS change, language FROM raised WHERE was IS NOT NULL "
    "  UNION ALL SELECT $11::bigint, $10::double precision, 1, language FROM raised"
    "), block_moved AS ("  // the same by blocks of $13 ratings: nothing when both are in one block
    "  SELECT rating / $13::bigint AS block, sum(change) AS change, language FROM moved "
    "  GROUP BY rating / $13::bigint, language HAVING sum(change) <> 0"
    "), tie_moved AS ("  // the same by tie blocks of each scale
    "  SELECT m.rating, w.scale, floor(m.at / w.width)::bigint AS tie, sum(m.change) AS change, m.language "
    "  FROM moved m CROSS JOIN ({tie_widths}) AS w(scale, width) GROUP BY 1, 2, 3, 5 HAVING sum(m.change) <> 0"
    "), counted AS ("
    "  INSERT INTO rating_counts(rating, shard, players) SELECT rating, $14::integer, change FROM moved "
    "  ORDER BY rating ON CONFLICT(rating, shard) DO UPDATE SET players = rating_counts.players + excluded.players "
    "  RETURNING 1"
    "), language_counted AS ("
    "  INSERT INTO language_rating_counts(language, rating, shard, players) "
    "  SELECT language, rating, $14::integer, change FROM moved WHERE language IS NOT NULL ORDER BY rating "
    "  ON CONFLICT(language, rating, shard) DO UPDATE "
    "  SET players = language_rating_counts.players + excluded.players RETURNING 1"
    "), block_counted AS ("
    "  INSERT INTO rating_block_counts(block, shard, players) SELECT block, $14::integer, change FROM block_moved "
    "  ORDER BY block ON CONFLICT(block, shard) DO UPDATE SET players = rating_block_counts.players + "
    "  excluded.players RETURNING 1"
    "), language_block_counted AS ("
    "  INSERT INTO language_rating_block_counts(language, block, shard, players) "
    "  SELECT language, block, $14::integer, change FROM block_moved WHERE language IS NOT NULL ORDER BY block "
    "  ON CONFLICT(language, block, shard) DO UPDATE "
    "  SET players = language_rating_block_counts.players + excluded.players RETURNING 1"
    "), tie_counted AS ("
    "  INSERT INTO rating_tie_counts(rating, scale, tie, shard, players) "
    "  SELECT rating, scale, tie, $14::integer, change FROM tie_moved ORDER BY rating, scale, tie "
    "  ON CONFLICT(rating, scale, tie, shard) DO UPDATE SET players = rating_tie_counts.players + excluded.players "
    "  RETURNING 1"
    "), language_tie_counted AS ("
    "  INSERT INTO language_rating_tie_counts(language, rating, scale, tie, shard, players) "
    "  SELECT language, rating, scale, tie, $14::integer, change FROM tie_moved WHERE language IS NOT NULL "
    "  ORDER BY rating, scale, tie ON CONFLICT(language, rating, scale, tie, shard) "
    "  DO UPDATE SET players = language_rating_tie_counts.players + excluded.players RETURNING 1"
    ")" PICTORA_RAISED_AND_PREVIOUS,
    std::array{SqlWord{"{tie_widths}", TieWidthsTable()}});

// The first part of kPutProgress (without its $13 and $14).
const char* const kRaiseRating = PICTORA_SAVE_AND_RAISE ")" PICTORA_RAISED_AND_PREVIOUS;
#undef PICTORA_SAVE_AND_RAISE
#undef PICTORA_RAISED_AND_PREVIOUS
#undef PICTORA_PROGRESS_COLUMNS

// What kPutProgress and kRaiseRating answer.
struct Raise {
  std::optional<ProgressRecord> previous;  // none for a player's first record
  bool rose = false;                       // the rating rose, from `was` (none when unrated)
  std::optional<int64_t> was;
  double was_at = 0;  // when `was` was reached
  std::optional<std::string> language;
};

Raise RaiseOf(const PgResult& r) {
  Raise out;
  out.rose = r.i64(0, 0) > 0;
  if (!r.null(0, 1)) out.was = r.i64(0, 1);
  out.was_at = r.dbl(0, 2);
  if (!r.null(0, 3)) out.language = r.text(0, 3);
  out.previous = ProgressOf(r, 4);
  return out;
}

// The count changes of a batch, one statement per table, each sorted by its
// key ($1 the keys, $2 the changes; with a language, $1 the languages; the
// tie blocks' keys are the rating, the scale and the block), the shard last.
const char* const kCountRatings =
    "INSERT INTO rating_counts(rating, shard, players) "
    "SELECT k, $3::integer, n FROM unnest($1::bigint[], $2::bigint[]) AS u(k, n) ORDER BY 1 "
    "ON CONFLICT(rating, shard) DO UPDATE SET players = rating_counts.players + excluded.players";
const char* const kCountLanguageRatings =
    "INSERT INTO language_rating_counts(language, rating, shard, players) "
    "SELECT l, k, $4::integer, n FROM unnest($1::text[], $2::bigint[], $3::bigint[]) AS u(l, k, n) ORDER BY 1, 2 "
    "ON CONFLICT(language, rating, shard) DO UPDATE SET players = language_rating_counts.players + excluded.players";
const char* const kCountRatingBlocks =
    "INSERT INTO rating_block_counts(block, shard, players) "
    "SELECT k, $3::integer, n FROM unnest($1::bigint[], $2::bigint[]) AS u(k, n) ORDER BY 1 "
    "ON CONFLICT(block, shard) DO UPDATE SET players = rating_block_counts.players + excluded.players";
const char* const kCountLanguageRatingBlocks =
    "INSERT INTO language_rating_block_counts(language, block, shard, players) "
    "SELECT l, k, $4::integer, n FROM unnest($1::text[], $2::bigint[], $3::bigint[]) AS u(l, k, n) ORDER BY 1, 2 "
    "ON CONFLICT(language, block, shard) DO UPDATE "
    "SET players = language_rating_block_counts.players + excluded.players";
const char* const kCountRatingTies =
    "INSERT INTO rating_tie_counts(rating, scale, tie, shard, players) "
    "SELECT k, s, t, $5::integer, n FROM unnest($1::bigint[], $2::integer[], $3::bigint[], $4::bigint[]) "
    "AS u(k, s, t, n) ORDER BY 1, 2, 3 "
    "ON CONFLICT(rating, scale, tie, shard) DO UPDATE SET players = rating_tie_counts.players + excluded.players";
const char* const kCountLanguageRatingTies =
    "INSERT INTO language_rating_tie_counts(language, rating, scale, tie, shard, players) "
    "SELECT l, k, s, t, $6::integer, n "
    "FROM unnest($1::text[], $2::bigint[], $3::integer[], $4::bigint[], $5::bigint[]) AS u(l, k, s, t, n) "
    "ORDER BY 1, 2, 3, 4 ON CONFLICT(language, rating, scale, tie, shard) "
    "DO UPDATE SET players = language_rating_tie_counts.players + excluded.players";

// A PostgreSQL array literal of numbers, or of texts (quoted).
std::string ArrayOf(const std::vector<int64_t>& values) {
  std::string out = "{";
  for (const int64_t v : values) out += std::to_string(v) + ",";
  if (out.size() > 1) out.pop_back();
  return out + "}";
}
std::string ArrayOf(const std::vector<std::string>& values) {
  std::string out = "{";
  for (const auto& v : values) {
    out += '"';
    for (const char c : v) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += "\",";
  }
  if (out.size() > 1) out.pop_back();
  return out + "}";
}

// What a transaction moves in the counts of its process's shard: per key,
// the players gained or lost; keys sorted.
struct CountChanges {
  explicit CountChanges(int into_shard) : shard(into_shard) {}
  using Tie = std::tuple<int64_t, int64_t, int64_t>;  // rating, scale, tie block
  int shard;
  std::map<int64_t, int64_t> ratings, blocks;
  std::map<std::pair<std::string, int64_t>, int64_t> language_ratings, language_blocks;
  std::map<Tie, int64_t> ties;
  std::map<std::pair<std::string, Tie>, int64_t> language_ties;

  // A player of `rating`, reached at `at`, of `language` when known.
  void Move(int64_t rating, double at, int64_t change, const std::optional<std::string>& language) {
    ratings[rating] += change;
    blocks[rating / kRatingsPerBlock] += change;
    for (int scale = 0; scale < kTieScales; ++scale) ties[{rating, scale, TieBlock(at, scale)}] += change;
    if (language) MoveInLanguage(*language, rating, at, change);
  }

  // The same in the list of `language` alone.
  void MoveInLanguage(const std::string& language, int64_t rating, double at, int64_t change) {
    language_ratings[{language, rating}] += change;
    language_blocks[{language, rating / kRatingsPerBlock}] += change;
    for (int scale = 0; scale < kTieScales; ++scale) {
      language_ties[{language, {rating, scale, TieBlock(at, scale)}}] += change;
    }
  }

  // The count statements (nothing moved leaves a key out).
  template <class Step>
  void AppendSteps(std::vector<Step>& steps) const {
    auto plain = [&](const char* sql, const std::map<int64_t, int64_t>& m) {
      std::vector<int64_t> keys, changes;
      for (const auto& [k, v] : m) {
        if (v != 0) keys.push_back(k), changes.push_back(v);
      }
      if (!keys.empty()) steps.push_back(Step{sql, {ArrayOf(keys), ArrayOf(changes), shard}});
    };
    auto by_language = [&](const char* sql, const std::map<std::pair<std::string, int64_t>, int64_t>& m) {
      std::vector<std::string> languages;
      std::vector<int64_t> keys, changes;
      for (const auto& [k, v] : m) {
        if (v != 0) languages.push_back(k.first), keys.push_back(k.second), changes.push_back(v);
      }
      if (!keys.empty()) steps.push_back(Step{sql, {ArrayOf(languages), ArrayOf(keys), ArrayOf(changes), shard}});
    };
    struct TieArrays {
      std::vector<int64_t> ratings, scales, ties, changes;
      void Add(const Tie& t, int64_t change) {
        ratings.push_back(std::get<0>(t)), scales.push_back(std::get<1>(t)), ties.push_back(std::get<2>(t));
        changes.push_back(change);
      }
    };
    plain(kCountRatings, ratings);
    by_language(kCountLanguageRatings, language_ratings);
    plain(kCountRatingBlocks, blocks);
    by_language(kCountLanguageRatingBlocks, language_blocks);
    TieArrays all;
    for (const auto& [t, v] : ties) {
      if (v != 0) all.Add(t, v);
    }
    if (!all.ratings.empty()) {
      steps.push_back(
          Step{kCountRatingTies,
               {ArrayOf(all.ratings), ArrayOf(all.scales), ArrayOf(all.ties), ArrayOf(all.changes), shard}});
    }
    std::vector<std::string> languages;
    TieArrays of_language;
    for (const auto& [k, v] : language_ties) {
      if (v != 0) languages.push_back(k.first), of_language.Add(k.second, v);
    }
    if (!languages.empty()) {
      steps.push_back(Step{kCountLanguageRatingTies,
                           {ArrayOf(languages), ArrayOf(of_language.ratings), ArrayOf(of_language.scales),
                            ArrayOf(of_language.ties), ArrayOf(of_language.changes), shard}});
    }
  }
};

// Runs the count statements of `changes` (in the lock order of kPutProgress).
void RunCounts(PostgresStorage::Connection& c, const CountChanges& changes) {
  std::vector<PostgresStorage::Connection::Step> steps;
  changes.AppendSteps(steps);
  for (const auto& step : steps) c.Run(step.sql, step.params);
}

// A player's rating is the highest level of the records sent.
int64_t RatingOf(const ProgressRecord& p) { return p.current_level > 0 ? p.current_level : 0; }

std::vector<PgParam> ProgressParams(int64_t player, const ProgressRecord& p, double now, int levels_per_minute) {
  const int64_t rating = RatingOf(p);
  return {player,         p.current_level,
          p.coins,        p.reveal_hints,
          p.remove_hints, p.entered_in_game_day,
          p.opened_quest, p.completed_quest,
          p.days_in_row,  now,
          rating,         levels_per_minute};
}

// kPutProgress's parameters: kRaiseRating's, the ratings per block and the
// shard of the counts (a statement must use every parameter it is prepared
// with, so kRaiseRating has none of these).
std::vector<PgParam> WithCounts(std::vector<PgParam> params, int shard) {
  params.emplace_back(kRatingsPerBlock);
  params.emplace_back(shard);
  return params;
}
}  // namespace

// A progress upload waiting to be written.
struct PostgresStorage::ProgressJob {
  int64_t player = 0;
  int64_t rating = 0;
  double at = 0;  // when the rating would be reached
  std::vector<PgParam> params;
  std::optional<ProgressRecord> previous;  // the record it replaced, once written
  std::exception_ptr error;
  bool done = false;
};

// Uploads come often and each would wait for a commit of its own (a flush of
// the database's log to disk). So they are committed together: the caller
// that finds no batch running writes every upload waiting at that moment in
// one transaction and one round trip, the others wait for it. Each upload is
// answered only after the commit that holds it. When the batch fails (one
// upload names an unknown player, a conflict with another process), each of
// its uploads is written again alone, so that only the failing one fails.
namespace {
// The roll-ups' reads and writes in a transaction (a RollupBatch calls
// them, once per player and transaction).
class PostgresRollups : public RollupStore {
 public:
  explicit PostgresRollups(PostgresStorage::Connection& c) : c_(c) {}
  std::optional<AnalyticsPlayer> LoadPlayer(int64_t player) override {
    const PgResult r = c_.Run(
        "SELECT first_day, level, level_day, language, variant, reveal_level, remove_level FROM analytics_players "
        "WHERE player_id = $1::bigint FOR UPDATE",
        {player});
    if (r.rows() == 0) return std::nullopt;
    return AnalyticsPlayer{r.i64(0, 0), r.i64(0, 1), r.i64(0, 2), r.text(0, 3), r.text(0, 4), r.i64(0, 5), r.i64(0, 6)};
  }
  void SavePlayer(int64_t player, const AnalyticsPlayer& p) override {
    c_.Run(
        "INSERT INTO analytics_players(player_id, first_day, level, level_day, language, variant, reveal_level, "
        "remove_level) VALUES($1::bigint, $2::bigint, $3::bigint, $4::bigint, $5, $6, $7::bigint, $8::bigint) "
        "ON CONFLICT(player_id) DO UPDATE SET first_day = excluded.first_day, level = excluded.level, "
        "level_day = excluded.level_day, language = excluded.language, variant = excluded.variant, "
        "reveal_level = excluded.reveal_level, remove_level = excluded.remove_level",
        {player, p.first_day, p.level, p.level_day, p.language, p.variant, p.reveal_level, p.remove_level});
  }
  bool MarkActive(int64_t player, int64_t day) override {
    return c_.Run(
                 "INSERT INTO analytics_player_days(utc_day, player_id) VALUES($1::bigint, $2::bigint) "
                 "ON CONFLICT DO NOTHING",
                 {day, player})
               .affected() > 0;
  }
  bool WasActive(int64_t player, int64_t day) override {
    return c_.Run("SELECT 1 FROM analytics_player_days WHERE utc_day = $1::bigint AND player_id = $2::bigint",
                  {day, player})
               .rows() > 0;
  }
  void AddCounts(const std::vector<CountDelta>& counts) override {
    for (const auto& k : counts) {
      c_.Run(
          "INSERT INTO analytics_counts(series, day, num, bucket, label, variant, n) VALUES($1, $2::bigint, "
          "$3::bigint, $4::bigint, $5, $6, $7::bigint) ON CONFLICT(series, day, num, bucket, label, variant) "
          "DO UPDATE SET n = analytics_counts.n + excluded.n",
          {k.series, k.day, k.num, k.bucket, k.label, k.variant, k.n});
    }
  }

 private:
  PostgresStorage::Connection& c_;
};
}  // namespace

void PostgresStorage::PutProgress(int64_t player, const ProgressRecord& p, double now, int levels_per_minute) {
  // The roll-ups move from the record stored before this upload, in a
  // transaction of their own after it (the uploads are written in batches
  // of many players), when they count anything; a device sends one upload
  // at a time.
  const std::optional<ProgressRecord> before = WriteProgressJob(player, p, now, levels_per_minute);
  if (!ProgressRollsUp(before, p)) return;
  InTransaction([&](Connection& c) {
    PostgresRollups store(c);
    RollupBatch rollups(store);
    RollUpProgress(rollups, player, before, p, static_cast<int64_t>(now) / 86400);
    rollups.Finish();
  });
}

std::optional<ProgressRecord> PostgresStorage::WriteProgressJob(int64_t player, const ProgressRecord& p, double now,
                                                                int levels_per_minute) {
  ProgressJob job;
  job.player = player;
  job.rating = RatingOf(p);
  job.at = now;
  job.params = ProgressParams(player, p, now, levels_per_minute);
  std::unique_lock<std::mutex> lock(progress_mutex_);
  progress_queue_.push_back(&job);
  while (!job.done) {
    if (progress_writing_) {
      progress_cv_.wait(lock);
      continue;
    }
    progress_writing_ = true;
    const size_t n = std::min<size_t>(progress_queue_.size(), 256);
    std::vector<ProgressJob*> batch(progress_queue_.begin(), progress_queue_.begin() + static_cast<std::ptrdiff_t>(n));
    progress_queue_.erase(progress_queue_.begin(), progress_queue_.begin() + static_cast<std::ptrdiff_t>(n));
    lock.unlock();
    WriteProgress(batch);
    lock.lock();
    progress_writing_ = false;
    for (ProgressJob* j : batch) j->done = true;
    progress_cv_.notify_all();
  }
  if (job.error) std::rethrow_exception(job.error);
  return job.previous;
}

void PostgresStorage::WriteProgress(const std::vector<ProgressJob*>& batch) {
  if (batch.size() > 1) {
    try {
      if (WriteProgressBatch(batch)) return;
    } catch (const StorageError&) {
      // written alone below, each with its own answer
    }
  }
  for (ProgressJob* j : batch) {
    try {
      for (int attempt = 0;; ++attempt) {
        try {
          j->previous = RaiseOf(pool_.Acquire()->Run(kPutProgress.c_str(), WithCounts(j->params, shard_))).previous;
          break;
        } catch (const Connection::Retry&) {
          if (attempt >= 4) throw StorageError(StorageError::Kind::kBusy, "progress upload kept conflicting");
        }
      }
    } catch (...) {
      j->error = std::current_exception();
    }
  }
}

// Two round trips, one transaction (see the lock order at kPutProgress):
// the records and ratings, players by id; then the counts they moved and
// the commit. False when anything failed, and then nothing is written.
bool PostgresStorage::WriteProgressBatch(const std::vector<ProgressJob*>& batch) {
  using Step = Connection::Step;
  std::vector<ProgressJob*> ordered(batch.begin(), batch.end());
  std::sort(ordered.begin(), ordered.end(),
            [](const ProgressJob* a, const ProgressJob* b) { return a->player < b->player; });
  std::vector<Step> steps;
  steps.reserve(ordered.size() + 5);
  steps.push_back(Step{"BEGIN", {}, false});
  for (const ProgressJob* j : ordered) steps.push_back(Step{kRaiseRating, j->params});
  auto c = pool_.Acquire();
  const auto raised = c->Pipeline(steps);  // BEGIN's result, then one per upload
  if (!raised) return false;
  CountChanges changes(shard_);
  for (size_t i = 0; i < ordered.size(); ++i) {
    const Raise raise = RaiseOf((*raised)[i + 1]);
    ordered[i]->previous = raise.previous;
    if (!raise.rose) continue;
    if (raise.was) changes.Move(*raise.was, raise.was_at, -1, raise.language);
    changes.Move(ordered[i]->rating, ordered[i]->at, +1, raise.language);
  }
  steps.clear();
  changes.AppendSteps(steps);
  steps.push_back(Step{"COMMIT", {}, false});
  if (c->Pipeline(steps)) return true;
  c->Rollback();
  return false;
}

std::optional<int64_t> PostgresStorage::HeldRating(int64_t player) {
  auto c = pool_.Acquire();
  const PgResult r =
      c->Run("SELECT held_rating FROM players WHERE id = $1::bigint AND held_rating IS NOT NULL", {player});
  if (r.rows() == 0) return std::nullopt;
  return r.i64(0, 0);
}

namespace {
// The chest in the answer of kChestWithLastClaim.
ChestRecord ChestOf(const PgResult& r) {
  if (r.rows() == 0) return {};
  return ChestRecord{ChestState{r.i64(0, 0), static_cast<int32_t>(r.i64(0, 1))}, r.text(0, 2),
                     static_cast<int32_t>(r.i64(0, 3))};
}
}  // namespace

ChestRecord PostgresStorage::GetChest(int64_t player) {
  auto c = pool_.Acquire();
  return ChestOf(c->Run(kChestWithLastClaim, {player}));
}

namespace {
// The state request's read on an event loop: one connection per loop in
// libpq's non-blocking pipeline mode, its socket watched by the loop. The
// reads asked in one turn of the loop go out together with one sync at the
// turn's end (one write, and one answer from the database for all of them),
// and the answers come back in the order sent. No thread hand-off: the loop
// that parsed the request sends the query and writes the answer. A read
// after a failed one in the same batch comes back aborted and is sent
// again. A lost connection fails the reads waiting on it (busy: the service
// answers 503); the next read connects again, without blocking the loop.
class PgLoopReads final : public LoopReads {
 public:
  PgLoopReads(boost::asio::io_context& loop, std::string url) : url_(std::move(url)), socket_(loop) {}
  ~PgLoopReads() override { Drop(); }
  PgLoopReads(const PgLoopReads&) = delete;
  PgLoopReads& operator=(const PgLoopReads&) = delete;

  void GetChest(int64_t player, ChestDone done) override {
    unsent_.push_back(Read{player, std::move(done), std::nullopt});
    if (!conn_) return Connect();
    if (ready_) Send();
  }

 private:
  static constexpr const char* kStatement = "chest";

  struct Read {
    int64_t player = 0;
    ChestDone done;  // empty for the statement's preparation
    std::optional<PgResult> result;
  };

  void Connect() {
    conn_ = PQconnectStart(url_.c_str());
    if (!conn_ || PQstatus(conn_) == CONNECTION_BAD) return ConnectFailed();
    Step(PGRES_POLLING_WRITING);
  }

  // One step of the connection's handshake, each when its socket is ready.
  void Step(PostgresPollingStatusType poll) {
    if (poll == PGRES_POLLING_OK) return Ready();
    if (poll != PGRES_POLLING_READING && poll != PGRES_POLLING_WRITING) return ConnectFailed();
    // libpq may move to another socket between steps (the host's next
    // address), so the socket is watched anew each time.
    Watch();
    if (!conn_) return;
    Await(poll == PGRES_POLLING_READING ? Wait::wait_read : Wait::wait_write, nullptr,
          [this] { Step(PQconnectPoll(conn_)); });
  }

  using Wait = boost::asio::posix::descriptor_base::wait_type;

  // Runs `then` when the socket is ready for `what`, unless the connection
  // was dropped meanwhile; a failed wait loses it. `*waiting` (when given)
  // is true during the wait.
  template <typename Then>
  void Await(Wait what, bool* waiting, Then then) {
    if (waiting) *waiting = true;
    socket_.async_wait(what,
                       [this, waiting, then = std::move(then), generation = generation_](boost::system::error_code ec) {
                         if (generation != generation_) return;  // a connection since dropped
                         if (waiting) *waiting = false;
                         if (ec) return Lost(ec.message());
                         then();
                       });
  }

  void ConnectFailed() {
    Lost("cannot connect to " + Redacted(url_) + ": " + LibpqMessage(conn_ ? PQerrorMessage(conn_) : "out of memory"));
  }

  void Watch() {
    if (socket_.is_open()) (void)socket_.release();  // libpq owns the descriptor and closes it
    boost::system::error_code ec;
    socket_.assign(PQsocket(conn_), ec);
    if (ec) Lost("cannot watch the database socket: " + ec.message());
  }

  void Ready() {
    Watch();
    if (!conn_) return;
    if (PQsetnonblocking(conn_, 1) != 0 || PQenterPipelineMode(conn_) != 1 ||
        PQsendPrepare(conn_, kStatement, kChestWithLastClaim, 1, nullptr) != 1 || PQpipelineSync(conn_) != 1) {
      return Lost(PQerrorMessage(conn_));
    }
    sent_.push_back(Read{});
    ready_ = true;
    Send();
  }

  // Queues the reads asked so far; the sync that sends them follows once
  // the loop has run what else was ready.
  void Send() {
    while (!unsent_.empty()) {
      const std::string player = std::to_string(unsent_.front().player);
      const char* values[] = {player.c_str()};
      if (PQsendQueryPrepared(conn_, kStatement, 1, values, nullptr, nullptr, 0) != 1) {
        return Lost(PQerrorMessage(conn_));
      }
      sent_.push_back(std::move(unsent_.front()));
      unsent_.pop_front();
    }
    if (syncing_) return;
    syncing_ = true;
    boost::asio::post(socket_.get_executor(), [this, generation = generation_] {
      if (generation != generation_) return;
      syncing_ = false;
      if (PQpipelineSync(conn_) != 1) return Lost(PQerrorMessage(conn_));
      Flush();
      if (conn_) WaitToRead();
    });
  }

  // Sends what libpq holds unsent; waits for room when the socket is full.
  void Flush() {
    const int left = PQflush(conn_);
    if (left < 0) return Lost(PQerrorMessage(conn_));
    if (left == 0 || writing_) return;
    Await(Wait::wait_write, &writing_, [this] { Flush(); });
  }

  void WaitToRead() {
    if (reading_ || sent_.empty()) return;
    Await(Wait::wait_read, &reading_, [this] {
      if (PQconsumeInput(conn_) != 1) return Lost(PQerrorMessage(conn_));
      if (writing_) Flush();  // libpq may have waited for the input to send more
      if (conn_) Deliver();
      if (conn_) WaitToRead();
    });
  }

  // Hands out every answer complete in what was read: each read's result
  // is followed by a null, each batch by its sync.
  void Deliver() {
    bool again = false;  // reads aborted by an earlier one's failure
    while (conn_ && !sent_.empty() && PQisBusy(conn_) == 0) {
      PGresult* r = PQgetResult(conn_);
      if (r && PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
        PQclear(r);
      } else if (r) {
        sent_.front().result.emplace(r);
      } else {
        if (!sent_.front().result) break;  // nothing more has come
        Read read = std::move(sent_.front());
        sent_.pop_front();
        const PGresult* answer = read.result->get();
        if (!read.done) continue;
        if (PQresultStatus(answer) == PGRES_PIPELINE_ABORTED) {
          read.result.reset();
          unsent_.push_back(std::move(read));
          again = true;
        } else if (PQresultStatus(answer) == PGRES_TUPLES_OK) {
          read.done(ChestOf(*read.result), nullptr);
        } else {
          const StorageError failure = SqlFailure(answer, conn_, PQstatus(conn_) == CONNECTION_OK, kChestWithLastClaim);
          read.done({}, std::make_exception_ptr(failure));
          // The database is ending this connection (or has): the reads
          // after this one would fail on it too.
          if (failure.kind() == StorageError::Kind::kBusy) return Lost(failure.what());
        }
      }
    }
    if (again && conn_) Send();
  }

  // Fails every read waiting (busy) and drops the connection.
  void Lost(const std::string& why) {
    std::deque<Read> failed = std::move(sent_);
    for (auto& r : unsent_) failed.push_back(std::move(r));
    sent_.clear();
    unsent_.clear();
    Drop();
    const auto error =
        std::make_exception_ptr(StorageError(StorageError::Kind::kBusy, "database connection lost: " + why));
    for (auto& r : failed) {
      if (r.done) r.done({}, error);
    }
  }

  void Drop() {
    if (socket_.is_open()) (void)socket_.release();
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    ready_ = reading_ = writing_ = syncing_ = false;
    ++generation_;  // waits of this connection still queued return at once
  }

  std::string url_;
  boost::asio::posix::stream_descriptor socket_;
  PGconn* conn_ = nullptr;
  bool ready_ = false;  // connected, in pipeline mode
  bool reading_ = false;
  bool writing_ = false;
  bool syncing_ = false;  // a sync is on its way
  unsigned generation_ = 0;
  std::deque<Read> unsent_;  // asked while connecting
  std::deque<Read> sent_;    // in the order their answers come
};
}  // namespace

std::unique_ptr<LoopReads> PostgresStorage::OpenLoopReads(boost::asio::io_context& loop) {
  return std::make_unique<PgLoopReads>(loop, url_);
}

namespace {
// Locks the player's row for the rest of the transaction: the decisions of
// one player's concurrent requests, from any process, run one after another.
// A player the database does not hold is a StorageError.
void LockPlayer(PostgresStorage::Connection& c, int64_t player) {
  if (c.Run("SELECT 1 FROM players WHERE id = $1::bigint FOR UPDATE", {player}).rows() == 0) {
    throw StorageError(StorageError::Kind::kUnknownPlayer, "no player " + std::to_string(player));
  }
}
}  // namespace

ChestDecision PostgresStorage::ClaimChest(int64_t player, int64_t now,
                                          const std::function<ChestDecision(const ChestState&)>& decide) {
  return InTransaction([&](Connection& c) {
    LockPlayer(c, player);
    ChestState state;
    {
      const PgResult r = c.Run("SELECT last_at, last_day_number FROM chest WHERE player_id = $1::bigint", {player});
      if (r.rows() > 0) state = ChestState{r.i64(0, 0), static_cast<int32_t>(r.i64(0, 1))};
    }
    ChestDecision d = decide(state);
    if (!d.ok) return d;
    const int64_t day = now >= 0 ? now / 86400 : -((-now + 86399) / 86400);
    // The primary key (player, UTC day) refuses a second claim on one day even
    // if the decision above were wrong.
    if (c.Run("INSERT INTO chest_claims(player_id, utc_day, day_number, benefit_type, benefit_amount, created_at) "
              "VALUES($1::bigint, $2::bigint, $3::integer, $4, $5::integer, $6::bigint) ON CONFLICT DO NOTHING",
              {player, day, d.day_number, d.benefit_type, d.benefit_amount, now})
            .affected() == 0) {
      return ChestDecision{};
    }
    c.Run(
        "INSERT INTO chest(player_id, last_at, last_day_number) VALUES($1::bigint, $2::bigint, $3::integer) "
        "ON CONFLICT(player_id) DO UPDATE SET last_at = excluded.last_at, last_day_number = excluded.last_day_number",
        {player, now, d.day_number});
    return d;
  });
}

namespace {
std::vector<AchievementState> AchievementsOf(PostgresStorage::Connection& c, int64_t player) {
  const PgResult r = c.Run(
      "SELECT achievement_id, value, claimed_stage FROM achievements WHERE player_id = $1::bigint "
      "ORDER BY achievement_id",
      {player});
  std::vector<AchievementState> out;
  for (int i = 0; i < r.rows(); ++i) {
    out.push_back(AchievementState{static_cast<int>(r.i64(i, 0)), r.i64(i, 1), static_cast<int>(r.i64(i, 2))});
  }
  return out;
}
}  // namespace

std::vector<AchievementState> PostgresStorage::GetAchievements(int64_t player) {
  auto c = pool_.Acquire();
  return AchievementsOf(*c, player);
}

std::vector<bool> PostgresStorage::ApplyAchievementOps(int64_t player, const std::vector<AchievementOp>& ops,
                                                       const std::function<std::optional<bool>(int)>& cumulative,
                                                       int64_t now) {
  return InTransaction([&](Connection& c) {
    std::vector<bool> applied(ops.size(), false);
    LockPlayer(c, player);
    for (size_t i = 0; i < ops.size(); ++i) {
      const auto& op = ops[i];
      const auto cum = cumulative(op.id);
      if (!cum) continue;
      applied[i] = true;
      if (c.Run("INSERT INTO achievement_ops(player_id, operation_id, achievement_id, value, applied_at) "
                "VALUES($1::bigint, $2, $3::integer, $4::bigint, $5::bigint) ON CONFLICT DO NOTHING",
                {player, op.operation_id, op.id, op.value, now})
              .affected() == 0) {
        continue;  // seen before: applied already, nothing changes
      }
      if (*cum) {
        // Adds, kept within the 32-bit range the game reads.
        c.Run(
            "INSERT INTO achievements(player_id, achievement_id, value) "
            "VALUES($1::bigint, $2::integer, greatest(-2147483648, least(2147483647, $3::bigint))) "
            "ON CONFLICT(player_id, achievement_id) DO UPDATE SET "
            "value = greatest(-2147483648, least(2147483647, achievements.value + excluded.value))",
            {player, op.id, op.value});
      } else {
        c.Run(
            "INSERT INTO achievements(player_id, achievement_id, value) VALUES($1::bigint, $2::integer, $3::bigint) "
            "ON CONFLICT(player_id, achievement_id) DO UPDATE SET value = excluded.value",
            {player, op.id, op.value});
      }
    }
    return applied;
  });
}

bool PostgresStorage::ClaimAchievementStage(int64_t player, int achievement_id, int64_t now,
                                            const std::function<bool(const AchievementState&)>& decide) {
  return InTransaction([&](Connection& c) {
    LockPlayer(c, player);
    AchievementState st{achievement_id, 0, 0};
    {
      const PgResult r = c.Run(
          "SELECT value, claimed_stage FROM achievements WHERE player_id = $1::bigint AND achievement_id = "
          "$2::integer",
          {player, achievement_id});
      if (r.rows() > 0) {
        st.value = r.i64(0, 0);
        st.claimed_stage = static_cast<int>(r.i64(0, 1));
      }
    }
    if (!decide(st)) return false;
    const int stage = st.claimed_stage + 1;
    if (c.Run("INSERT INTO achievement_claims(player_id, achievement_id, stage, created_at) "
              "VALUES($1::bigint, $2::integer, $3::integer, $4::bigint) ON CONFLICT DO NOTHING",
              {player, achievement_id, stage, now})
            .affected() == 0) {
      return false;
    }
    c.Run(
        "INSERT INTO achievements(player_id, achievement_id, value, claimed_stage) "
        "VALUES($1::bigint, $2::integer, 0, $3::integer) "
        "ON CONFLICT(player_id, achievement_id) DO UPDATE SET claimed_stage = excluded.claimed_stage",
        {player, achievement_id, stage});
    return true;
  });
}

// The player's language becomes `language` unless it was set at a later
// time than `at`; a rated player's counts move with it.
void PostgresStorage::MoveLanguage(Connection& c, int64_t player, const std::string& language, int64_t at) {
  const PgResult old = c.Run(
      "SELECT rating, language, language_at, coalesce(rating_at, 0) FROM players WHERE id = $1::bigint FOR UPDATE",
      {player});
  if (old.rows() == 0 || (!old.null(0, 2) && old.i64(0, 2) > at)) return;
  c.Run("UPDATE players SET language = $1, language_at = $2::bigint WHERE id = $3::bigint", {language, at, player});
  if (old.null(0, 0) || (!old.null(0, 1) && old.text(0, 1) == language)) return;
  const int64_t rating = old.i64(0, 0);
  const double rating_at = old.dbl(0, 3);
  CountChanges moved(shard_);
  if (!old.null(0, 1)) moved.MoveInLanguage(old.text(0, 1), rating, rating_at, -1);
  moved.MoveInLanguage(language, rating, rating_at, +1);
  RunCounts(c, moved);
}

bool PostgresStorage::SetPlayerLanguage(int64_t player, const std::string& language, int64_t at) {
  return InTransaction([&](Connection& c) {
    if (c.Run("SELECT 1 FROM players WHERE id = $1::bigint", {player}).rows() == 0) return false;
    MoveLanguage(c, player, language, at);
    return true;
  });
}

int PostgresStorage::AddSessions(int64_t player, const std::vector<SessionRow>& sessions, int64_t now) {
  return InTransaction([&](Connection& c) {
    PostgresRollups store(c);
    RollupBatch rollups(store);
    int stored = 0;
    for (const auto& s : sessions) {
      if (c.Run("INSERT INTO sessions(player_id, session_id, start_date, language, record, received_at) "
                "VALUES($1::bigint, $2::bigint, $3::bigint, $4, $5, $6::bigint) ON CONFLICT DO NOTHING",
                {player, s.session_id, s.start_date, s.language, s.record_json, now})
              .affected() == 0) {
        continue;
      }
      ++stored;
      MoveLanguage(c, player, s.language, s.start_date);
      RollUpSession(rollups, player, s);
    }
    rollups.Finish();
    return stored;
  });
}

int PostgresStorage::AddAnalyticsEvents(int64_t player, const std::vector<AnalyticsEventRow>& events, int64_t now) {
  return InTransaction([&](Connection& c) {
    PostgresRollups store(c);
    RollupBatch rollups(store);
    int stored = 0;
    for (const auto& e : events) {
      const int64_t day = UtcDayOfMillis(e.time_ms);
      // $8 says whether $7 holds a level (parameters are never NULL).
      if (c.Run("INSERT INTO analytics_events(player_id, event_id, name, event_time, utc_day, level, parameters, "
                "variant, language, received_at) VALUES($1::bigint, $2, $3, $4::bigint, $5::bigint, "
                "CASE WHEN $8::int = 1 THEN $7::bigint END, $6, $9, $10, $11::bigint) ON CONFLICT DO NOTHING",
                {player, e.event_id, e.name, e.time_ms, day, e.parameters_json, e.level.value_or(0), e.level ? 1 : 0,
                 e.variant, e.language, now})
              .affected() == 0) {
        continue;
      }
      ++stored;
      c.Run(
          "INSERT INTO analytics_daily(utc_day, name, language, variant, events) VALUES($1::bigint, $2, $3, $4, 1) "
          "ON CONFLICT(utc_day, name, language, variant) DO UPDATE SET events = analytics_daily.events + 1",
          {day, e.name, e.language, e.variant});
      RollUpEvent(rollups, player, e);
    }
    rollups.Finish();
    return stored;
  });
}

void PostgresStorage::CountClaim(int64_t player, const ClaimFacts& claim, int64_t day) {
  InTransaction([&](Connection& c) {
    PostgresRollups store(c);
    RollupBatch rollups(store);
    RollUpClaim(rollups, player, claim, day);
    rollups.Finish();
  });
}

namespace {
std::vector<CountRow> ReadCounts(const PgResult& r) {
  std::vector<CountRow> rows;
  rows.reserve(static_cast<size_t>(r.rows()));
  for (int i = 0; i < r.rows(); ++i) {
    rows.push_back(
        CountRow{r.i64(i, 0), r.i64(i, 1), r.i64(i, 2), r.text(i, 3), r.text(i, 4), r.i64(i, 5), r.i64(i, 6)});
  }
  return rows;
}
}  // namespace

std::vector<CountRow> PostgresStorage::AnalyticsCounts(const std::string& series, int64_t from_day, int64_t to_day) {
  return ReadCounts(
      pool_.Acquire()->Run("SELECT day, num, bucket, label, variant, n, 0 FROM analytics_counts WHERE series = $1 "
                           "AND day BETWEEN $2::bigint AND $3::bigint AND n <> 0",
                           {series, from_day, to_day}));
}

std::vector<CountRow> PostgresStorage::AnalyticsTotals(const std::string& series, int64_t until_day) {
  return ReadCounts(pool_.Acquire()->Run(
      "SELECT 0, num, bucket, label, variant, sum(n), sum(CASE WHEN day <= $2::bigint THEN n ELSE 0 END) "
      "FROM analytics_counts WHERE series = $1 GROUP BY num, bucket, label, variant HAVING sum(n) <> 0",
      {series, until_day}));
}

namespace {
// The ranking statement of every rated player, or (one_language) of those of
// the language $5: $1 the player, $2 the offset, $3 the limit, $4 the
// ratings per block. The first row holds the list's size and the player's
// rating and position (NULL when not rated or not listed), the page follows.
// The counts of a key are the sum of its shards (see LeaseCountShard).
// Its plan is made once for all values (see Connection), so no part of it
// leaves the planner to guess how many rows a LIMIT or OFFSET passes over a
// large range: the page is the players of its first rating after those
// before it (one rating's players) and the first of those below that rating
// (a constant LIMIT), so the plan reads the rank index whatever its guesses.
std::string RankingStatement(bool one_language) {
  const std::string most = std::to_string(kMaxRankingPage);
  const char* const sql = R"SQL(
WITH blocks AS (
  SELECT block, sum(players) AS players, sum(sum(players)) OVER (ORDER BY block DESC ROWS UNBOUNDED PRECEDING) AS reach
  FROM {block_counts} GROUP BY block),
page_block AS (SELECT block, reach - players AS above FROM blocks WHERE reach > $2::bigint
  ORDER BY block DESC LIMIT 1),
ratings AS (
  SELECT r.rating, sum(r.players) AS players,
    b.above + sum(sum(r.players)) OVER (ORDER BY r.rating DESC ROWS UNBOUNDED PRECEDING) AS reach
  FROM page_block b JOIN {rating_counts} r
    ON {counts_list} r.rating BETWEEN b.block * $4::bigint AND b.block * $4::bigint + $4::bigint - 1
  GROUP BY r.rating, b.above),
start AS (SELECT rating, reach - players AS above FROM ratings WHERE reach > $2::bigint
  ORDER BY rating DESC LIMIT 1),
listed AS (
  (SELECT id, name, rating, rating_at FROM players WHERE rating IS NOT NULL {players_list}
     AND rating = (SELECT rating FROM start)
   ORDER BY rating DESC, rating_at, id OFFSET (SELECT ($2::bigint - above)::bigint FROM start) LIMIT {most})
  UNION ALL
  (SELECT id, name, rating, rating_at FROM players WHERE rating IS NOT NULL {players_list}
     AND rating < (SELECT rating FROM start)
   ORDER BY rating DESC, rating_at, id LIMIT {most})
  ORDER BY rating DESC, rating_at, id LIMIT $3::bigint),
me AS (SELECT name, rating, rating_at, {me_listed} AS listed, floor(rating_at / {width_0})::bigint AS tie_0,
  floor(rating_at / {width_1})::bigint AS tie_1, floor(rating_at / {width_2})::bigint AS tie_2
  FROM players WHERE id = $1::bigint AND rating IS NOT NULL)
SELECT 0 AS part, me.name, me.rating, (SELECT coalesce(sum(players), 0) FROM blocks)::bigint AS total,
  CASE WHEN me.listed THEN (1
    + (SELECT coalesce(sum(players), 0) FROM blocks WHERE block > me.rating / $4::bigint)
    + (SELECT coalesce(sum(players), 0) FROM {rating_counts} r WHERE {counts_list} r.rating > me.rating
         AND r.rating < (me.rating / $4::bigint + 1) * $4::bigint)
    + (SELECT coalesce(sum(players), 0) FROM {tie_counts} t WHERE {ties_list} t.rating = me.rating
         AND t.scale = 2 AND t.tie < me.tie_2)
    + (SELECT coalesce(sum(players), 0) FROM {tie_counts} t WHERE {ties_list} t.rating = me.rating
         AND t.scale = 1 AND t.tie >= me.tie_2 * {per_tie} AND t.tie < me.tie_1)
    + (SELECT coalesce(sum(players), 0) FROM {tie_counts} t WHERE {ties_list} t.rating = me.rating
         AND t.scale = 0 AND t.tie >= me.tie_1 * {per_tie} AND t.tie < me.tie_0)
    + (SELECT count(*) FROM players p WHERE p.rating IS NOT NULL {players_list} AND p.rating = me.rating
         AND p.rating_at >= me.tie_0 * {width_0} AND (p.rating_at, p.id) < (me.rating_at, $1::bigint)))::bigint
  END AS position,
  NULL::double precision AS rating_at, NULL::bigint AS id
FROM (SELECT 1) AS one LEFT JOIN me ON true
UNION ALL
SELECT 1, l.name, l.rating, NULL, NULL, l.rating_at, l.id FROM listed l
ORDER BY part, rating DESC, rating_at, id
)SQL";
  static_assert(kTieScales == 3);
  const std::string widths[] = {std::to_string(static_cast<int64_t>(kTieWidths[0])) + ".0",
                                std::to_string(static_cast<int64_t>(kTieWidths[1])) + ".0",
                                std::to_string(static_cast<int64_t>(kTieWidths[2])) + ".0"};
  const std::string per_tie = std::to_string(kTiesPerCoarserTie);
  const SqlWord words[] = {
      {"{tie_counts}", one_language ? "language_rating_tie_counts" : "rating_tie_counts"},
      {"{ties_list}", one_language ? "t.language = $5 AND" : ""},
      {"{width_0}", widths[0]},
      {"{width_1}", widths[1]},
      {"{width_2}", widths[2]},
      {"{per_tie}", per_tie},
      {"{block_counts}", one_language ? "language_rating_block_counts WHERE language = $5" : "rating_block_counts"},
      {"{rating_counts}", one_language ? "language_rating_counts" : "rating_counts"},
      {"{counts_list}", one_language ? "r.language = $5 AND" : ""},
      {"{players_list}", one_language ? "AND language = $5" : ""},
      {"{me_listed}", one_language ? "coalesce(language = $5, false)" : "true"},
      {"{most}", most},
  };
  return SpellWords(sql, words);
}

const std::string kRankingOfEveryPlayer = RankingStatement(false);
const std::string kRankingOfOneLanguage = RankingStatement(true);
}  // namespace

// From the counts: the list's size and the block where the page starts (a
// running sum over the blocks), then within that block the rating where it
// starts; the page is read from the index on (rating, time, id) from that
// rating on, skipping only the players of that rating before it (the index
// carries the names, so it is read alone). The
// player's position is the players of the blocks above theirs, of the higher
// ratings of their block, and of their rating who reached it first: those
// of the tie blocks before theirs, and of their own 64 s block, walked. One
// statement: one snapshot, one round trip.
RankingView PostgresStorage::LoadRanking(int64_t player, const std::string& language, int64_t offset, int64_t limit) {
  auto c = pool_.Acquire();
  const PgResult r = language.empty()
                         ? c->Run(kRankingOfEveryPlayer.c_str(), {player, offset, limit, kRatingsPerBlock})
                         : c->Run(kRankingOfOneLanguage.c_str(), {player, offset, limit, kRatingsPerBlock, language});
  RankingView view;
  view.total = r.i64(0, 3);
  if (!r.null(0, 2)) view.own_rating = r.i64(0, 2);
  if (!r.null(0, 4)) view.own = RankRow{r.text(0, 1), r.i64(0, 2), r.i64(0, 4)};
  for (int i = 1; i < r.rows(); ++i) view.page.push_back(RankRow{r.text(i, 1), r.i64(i, 2), offset + i});
  return view;
}

// ------------------------------------------------------------- console --

namespace {
// Every change the service serves moves the revision the processes watch.
void BumpContentRevision(PostgresStorage::Connection& c) {
  c.Run("UPDATE content_revision SET revision = revision + 1 WHERE id = 1");
}

void AddAudit(PostgresStorage::Connection& c, const AuditEntry& e) {
  c.Run("INSERT INTO console_audit(at, who, what, before, after) VALUES($1::bigint, $2, $3, $4, $5)",
        {e.at, e.who, e.what, e.before, e.after});
}

// The same for a change about `player`.
void AddPlayerAudit(PostgresStorage::Connection& c, const AuditEntry& e, int64_t player) {
  c.Run(
      "INSERT INTO console_audit(at, who, what, before, after, player_id) "
      "VALUES($1::bigint, $2, $3, $4, $5, $6::bigint)",
      {e.at, e.who, e.what, e.before, e.after, player});
}
}  // namespace

bool PostgresStorage::AddConsoleUser(const std::string& name, const std::string& password_hash,
                                     const AuditEntry& entry) {
  return InTransaction([&](Connection& c) {
    const PgResult r = c.Run(
        "INSERT INTO console_users(name, password_hash, created_at) VALUES($1, $2, $3::bigint) "
        "ON CONFLICT DO NOTHING",
        {name, password_hash, entry.at});
    if (r.affected() == 0) return false;
    AddAudit(c, entry);
    return true;
  });
}

std::optional<std::string> PostgresStorage::ConsolePasswordHash(const std::string& name) {
  auto c = pool_.Acquire();
  const PgResult r = c->Run("SELECT password_hash FROM console_users WHERE name = $1", {name});
  if (r.rows() == 0) return std::nullopt;
  return r.text(0, 0);
}

void PostgresStorage::StartConsoleSession(const std::string& id_hash, const ConsoleSession& session, int64_t now,
                                          const AuditEntry& entry) {
  InTransaction([&](Connection& c) {
    c.Run("DELETE FROM console_sessions WHERE expires_at <= $1::bigint", {now});
    c.Run(
        "INSERT INTO console_sessions(id_hash, name, csrf, expires_at, created_at) "
        "VALUES($1, $2, $3, $4::bigint, $5::bigint)",
        {id_hash, session.name, session.csrf, session.expires_at, now});
    AddAudit(c, entry);
  });
}

std::optional<ConsoleSession> PostgresStorage::FindConsoleSession(const std::string& id_hash, int64_t now) {
  auto c = pool_.Acquire();
  const PgResult r =
      c->Run("SELECT name, csrf, expires_at FROM console_sessions WHERE id_hash = $1 AND expires_at > $2::bigint",
             {id_hash, now});
  if (r.rows() == 0) return std::nullopt;
  return ConsoleSession{r.text(0, 0), r.text(0, 1), r.i64(0, 2)};
}

void PostgresStorage::EndConsoleSession(const std::string& id_hash, const AuditEntry& entry) {
  InTransaction([&](Connection& c) {
    c.Run("DELETE FROM console_sessions WHERE id_hash = $1", {id_hash});
    AddAudit(c, entry);
  });
}

PrizeTables PostgresStorage::LoadPrizeTables() {
  auto c = pool_.Acquire();
  const PgResult r = c->Run("SELECT revision, config FROM prize_tables WHERE id = 1");
  if (r.rows() == 0) return {};
  return PrizeTables{r.i64(0, 0), r.text(0, 1)};
}

bool PostgresStorage::SavePrizeTables(int64_t revision, const std::string& json, AuditEntry entry) {
  return InTransaction([&](Connection& c) {
    // The row is locked, so that two saves of one revision cannot both pass.
    c.Run("INSERT INTO prize_tables(id, revision, config) VALUES(1, 0, '') ON CONFLICT DO NOTHING");
    const PgResult r = c.Run("SELECT revision, config FROM prize_tables WHERE id = 1 FOR UPDATE");
    if (r.i64(0, 0) != revision) return false;
    c.Run("UPDATE prize_tables SET revision = $1::bigint, config = $2 WHERE id = 1", {revision + 1, json});
    if (!r.text(0, 1).empty()) entry.before = r.text(0, 1);
    AddAudit(c, entry);
    BumpContentRevision(c);
    return true;
  });
}

std::vector<ScheduledWord> PostgresStorage::LoadDailySchedule() {
  auto c = pool_.Acquire();
  const PgResult r = c->Run("SELECT language, utc_day, word_id, saved_at FROM daily_schedule");
  std::vector<ScheduledWord> out;
  for (int i = 0; i < r.rows(); ++i) {
    out.push_back(ScheduledWord{r.text(i, 0), r.i64(i, 1), static_cast<int>(r.i64(i, 2)), r.i64(i, 3)});
  }
  return out;
}

void PostgresStorage::ScheduleDailyWords(const std::vector<ScheduledWord>& days,
                                         const std::vector<AuditEntry>& entries) {
  InTransaction([&](Connection& c) {
    for (const auto& d : days) {
      c.Run(
          "INSERT INTO daily_schedule(language, utc_day, word_id, saved_at) VALUES($1, $2::bigint, $3::int, "
          "$4::bigint) ON CONFLICT(language, utc_day) DO UPDATE SET word_id = excluded.word_id, "
          "saved_at = excluded.saved_at",
          {d.language, d.day, d.word_id, d.saved_at});
    }
    for (const auto& e : entries) AddAudit(c, e);
    BumpContentRevision(c);
  });
}

int64_t PostgresStorage::ContentRevision() {
  auto c = pool_.Acquire();
  const PgResult r = c->Run("SELECT revision FROM content_revision WHERE id = 1");
  return r.rows() == 0 ? 0 : r.i64(0, 0);
}

std::vector<LevelDraft> PostgresStorage::LevelDrafts() {
  auto c = pool_.Acquire();
  const PgResult r = c->Run(
      "SELECT level, language, words, picture_0, picture_1, picture_2, picture_3, saved_by, saved_at "
      "FROM level_drafts ORDER BY level, language");
  std::vector<LevelDraft> out;
  for (int i = 0; i < r.rows(); ++i) {
    LevelDraft d{
        static_cast<int>(r.i64(i, 0)), r.text(i, 1), WordsFromJson(r.text(i, 2)), {}, r.text(i, 7), r.i64(i, 8)};
    for (int p = 0; p < 4; ++p) d.pictures[static_cast<size_t>(p)] = PictureFromText(r.text(i, 3 + p));
    out.push_back(std::move(d));
  }
  return out;
}

void PostgresStorage::SaveLevelDraft(const LevelDraft& d, const AuditEntry& entry) {
  InTransaction([&](Connection& c) {
    c.Run(
        "INSERT INTO level_drafts(level, language, words, picture_0, picture_1, picture_2, picture_3, saved_by, "
        "saved_at) VALUES($1::int, $2, $3, $4, $5, $6, $7, $8, $9::bigint) ON CONFLICT(level, language) DO UPDATE "
        "SET words = excluded.words, picture_0 = excluded.picture_0, picture_1 = excluded.picture_1, "
        "picture_2 = excluded.picture_2, picture_3 = excluded.picture_3, saved_by = excluded.saved_by, "
        "saved_at = excluded.saved_at",
        {d.level, d.language, WordsJson(d.words), PictureText(d.pictures[0]), PictureText(d.pictures[1]),
         PictureText(d.pictures[2]), PictureText(d.pictures[3]), d.saved_by, d.saved_at});
    AddAudit(c, entry);
    BumpContentRevision(c);
  });
}

void PostgresStorage::DiscardLevelDraft(int level, const std::string& language, const AuditEntry& entry) {
  InTransaction([&](Connection& c) {
    c.Run("DELETE FROM level_drafts WHERE level = $1::int AND language = $2", {level, language});
    AddAudit(c, entry);
    BumpContentRevision(c);
  });
}

std::vector<PublishedLevel> PostgresStorage::PublishedLevels() {
  auto c = pool_.Acquire();
  const PgResult r = c->Run(
      "SELECT level, language, word, picture_0, picture_1, picture_2, picture_3, published_at "
      "FROM published_levels ORDER BY level, language");
  std::vector<PublishedLevel> out;
  for (int i = 0; i < r.rows(); ++i) {
    out.push_back(PublishedLevel{static_cast<int>(r.i64(i, 0)),
                                 r.text(i, 1),
                                 r.text(i, 2),
                                 {r.text(i, 3), r.text(i, 4), r.text(i, 5), r.text(i, 6)},
                                 r.i64(i, 7)});
  }
  return out;
}

std::map<std::string, std::string> PostgresStorage::LevelPictures(const std::vector<std::string>& versions) {
  auto c = pool_.Acquire();
  std::map<std::string, std::string> out;
  for (const auto& v : versions) {
    const PgResult r = c->Run("SELECT jpeg FROM level_pictures WHERE version = $1", {v});
    if (r.rows() > 0) out[v] = PictureFromText(r.text(0, 0));
  }
  return out;
}

bool PostgresStorage::PublishLevels(int64_t revision, const std::vector<PublishedLevel>& levels,
                                    const std::map<std::string, std::string>& pictures,
                                    const std::vector<AuditEntry>& entries) {
  return InTransaction([&](Connection& c) {
    // The row is locked, so that two publishes of one revision cannot both pass.
    const PgResult r = c.Run("SELECT revision FROM content_revision WHERE id = 1 FOR UPDATE");
    if (r.rows() == 0 || r.i64(0, 0) != revision) return false;
    for (const auto& [version, jpeg] : pictures) {
      c.Run("INSERT INTO level_pictures(version, jpeg) VALUES($1, $2) ON CONFLICT DO NOTHING",
            {version, PictureText(jpeg)});
    }
    for (const auto& l : levels) {
      c.Run(
          "INSERT INTO published_levels(level, language, word, picture_0, picture_1, picture_2, picture_3, "
          "published_at) VALUES($1::int, $2, $3, $4, $5, $6, $7, $8::bigint) ON CONFLICT(level, language) DO "
          "UPDATE SET word = excluded.word, picture_0 = excluded.picture_0, picture_1 = excluded.picture_1, "
          "picture_2 = excluded.picture_2, picture_3 = excluded.picture_3, published_at = excluded.published_at",
          {l.level, l.language, l.word, l.pictures[0], l.pictures[1], l.pictures[2], l.pictures[3], l.published_at});
    }
    c.Run("DELETE FROM level_drafts");
    for (const auto& e : entries) AddAudit(c, e);
    BumpContentRevision(c);
    return true;
  });
}

std::vector<AuditEntry> PostgresStorage::AuditLog(int64_t limit) {
  auto c = pool_.Acquire();
  const PgResult r = c->Run("SELECT at, who, what, before, after FROM console_audit ORDER BY id DESC LIMIT $1::bigint",
                            {std::clamp<int64_t>(limit, 0, kMaxAuditPage)});
  std::vector<AuditEntry> out;
  for (int i = 0; i < r.rows(); ++i)
    out.push_back(AuditEntry{r.i64(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.text(i, 4)});
  return out;
}

// ------------------------------------------------------------- players --

namespace {
// The columns of a PlayerMatch, for the statements of find_players.
#define PICTORA_MATCH_COLUMNS "SELECT id, name, rating, hidden_at IS NOT NULL FROM players "

void TakeMatches(const PgResult& r, size_t most, std::vector<PlayerMatch>& out) {
  for (int i = 0; i < r.rows() && out.size() < most; ++i) {
    out.push_back(PlayerMatch{r.i64(i, 0), r.text(i, 1), r.null(i, 2) ? std::nullopt : std::optional(r.i64(i, 2)),
                              r.text(i, 3) == "t"});
  }
}
}  // namespace

std::vector<PlayerMatch> PostgresStorage::FindPlayers(std::optional<int64_t> id, const std::string& text,
                                                      int64_t limit) {
  auto c = pool_.Acquire();
  const auto most = static_cast<size_t>(std::clamp<int64_t>(limit, 0, kMaxPlayerMatches));
  std::vector<PlayerMatch> out;
  // Ids start at 1, so 0 leaves nobody out of the name parts.
  const int64_t by_id = id.value_or(0);
  if (id) TakeMatches(c->Run(PICTORA_MATCH_COLUMNS "WHERE id = $1::bigint", {*id}), most, out);
  const std::string literal = LikeLiteral(text);
  TakeMatches(
      c->Run(PICTORA_MATCH_COLUMNS "WHERE name ILIKE $1 ESCAPE '\\' AND id <> $2::bigint ORDER BY id LIMIT $3::bigint",
             {literal + "%", by_id, static_cast<int64_t>(most - out.size())}),
      most, out);
  TakeMatches(c->Run(PICTORA_MATCH_COLUMNS
                     "WHERE name ILIKE $1 ESCAPE '\\' AND NOT name ILIKE $2 ESCAPE '\\' AND id <> $3::bigint "
                     "ORDER BY id LIMIT $4::bigint",
                     {"%" + literal + "%", literal + "%", by_id, static_cast<int64_t>(most - out.size())}),
              most, out);
  return out;
}
#undef PICTORA_MATCH_COLUMNS

namespace {
// `lock`: the player's row is locked for the change that follows.
std::optional<PlayerState> ReadPlayerState(PostgresStorage::Connection& c, int64_t player, bool lock) {
  const PgResult r =
      c.Run(lock ? "SELECT name, rating, hidden_at IS NOT NULL FROM players WHERE id = $1::bigint FOR UPDATE"
                 : "SELECT name, rating, hidden_at IS NOT NULL FROM players WHERE id = $1::bigint",
            {player});
  if (r.rows() == 0) return std::nullopt;
  return PlayerState{r.text(0, 0), ReadProgress(c, player), r.null(0, 1) ? std::nullopt : std::optional(r.i64(0, 1)),
                     r.text(0, 2) == "t"};
}

std::vector<PlayerAuditEntry> PlayerAuditOf(const PgResult& r) {
  std::vector<PlayerAuditEntry> out;
  for (int i = 0; i < r.rows(); ++i) {
    out.push_back(PlayerAuditEntry{r.i64(i, 0), r.i64(i, 1),
                                   AuditEntry{r.i64(i, 2), r.text(i, 3), r.text(i, 4), r.text(i, 5), r.text(i, 6)}});
  }
  return out;
}
}  // namespace

std::optional<PlayerCard> PostgresStorage::FindPlayerCard(int64_t player) {
  PlayerCard card;
  auto c = pool_.Acquire();
  {
    const PgResult r = c->Run(
        "SELECT id, uid, name, created_at, rating, coalesce(language, ''), held_rating, coalesce(held_at, 0), "
        "hidden_at FROM players WHERE id = $1::bigint",
        {player});
    if (r.rows() == 0) return std::nullopt;
    card.player = PlayerRecord{r.i64(0, 0), r.text(0, 1), r.text(0, 2)};
    card.created_at = r.i64(0, 3);
    if (!r.null(0, 4)) card.rating = r.i64(0, 4);
    card.language = r.text(0, 5);
    if (!r.null(0, 6)) card.held_rating = r.i64(0, 6);
    card.held_at = r.dbl(0, 7);
    if (!r.null(0, 8)) card.hidden_at = r.i64(0, 8);
  }
  card.progress = ReadProgress(*c, player);
  {
    const PgResult r = c->Run("SELECT updated_at FROM progress WHERE player_id = $1::bigint", {player});
    if (r.rows() > 0) card.progress_at = r.dbl(0, 0);
  }
  {
    const PgResult r = c->Run(
        "SELECT session_id, start_date, language, record FROM sessions WHERE player_id = $1::bigint "
        "ORDER BY start_date DESC, session_id DESC LIMIT $2::bigint",
        {player, kCardRows});
    for (int i = 0; i < r.rows(); ++i) {
      card.sessions.push_back(SessionRow{r.i64(i, 0), r.i64(i, 1), r.text(i, 2), r.text(i, 3)});
    }
  }
  {
    const PgResult r = c->Run(
        "SELECT utc_day, day_number, benefit_type, benefit_amount, created_at FROM chest_claims "
        "WHERE player_id = $1::bigint ORDER BY utc_day DESC LIMIT $2::bigint",
        {player, kCardRows});
    for (int i = 0; i < r.rows(); ++i) {
      card.chest_claims.push_back(ChestClaimRow{r.i64(i, 0), static_cast<int32_t>(r.i64(i, 1)), r.text(i, 2),
                                                static_cast<int32_t>(r.i64(i, 3)), r.i64(i, 4)});
    }
  }
  card.achievements = AchievementsOf(*c, player);
  card.audit = PlayerAuditOf(
      c->Run("SELECT id, player_id, at, who, what, before, after FROM console_audit WHERE player_id = $1::bigint "
             "ORDER BY id DESC LIMIT $2::bigint",
             {player, kMaxAuditPage}));
  return card;
}

std::optional<PlayerAuditEntry> PostgresStorage::FindPlayerAuditEntry(int64_t id) {
  auto c = pool_.Acquire();
  auto entries =
      PlayerAuditOf(c->Run("SELECT id, player_id, at, who, what, before, after FROM console_audit "
                           "WHERE id = $1::bigint AND player_id IS NOT NULL",
                           {id}));
  if (entries.empty()) return std::nullopt;
  return entries.front();
}

PlayerChangeOutcome PostgresStorage::ChangePlayer(int64_t player, const PlayerChange& change, double now,
                                                  int levels_per_minute, AuditEntry entry) {
  return InTransaction([&](Connection& c) {
    // The player's row first, then the counts: the lock order of kPutProgress.
    const auto before = ReadPlayerState(c, player, true);
    if (!before) return PlayerChangeOutcome::kNoPlayer;
    switch (change.kind) {
      case PlayerChange::Kind::kRename:
        if (before->name == change.name) return PlayerChangeOutcome::kUnchanged;
        c.Run("UPDATE players SET name = $1 WHERE id = $2::bigint", {change.name, player});
        break;
      case PlayerChange::Kind::kRestore:
        c.Run(kPutProgress.c_str(),
              WithCounts(ProgressParams(player, change.progress, now, levels_per_minute), shard_));
        break;
      case PlayerChange::Kind::kHide: {
        if (before->hidden) return PlayerChangeOutcome::kUnchanged;
        // The rating leaves the rankings and waits in held_rating.
        const PgResult r = c.Run(
            "UPDATE players SET hidden_at = $2::bigint, held_rating = rating, rating = NULL WHERE id = $1::bigint "
            "RETURNING language, coalesce(rating_at, 0)",
            {player, static_cast<int64_t>(now)});
        if (before->rating) {
          CountChanges moved(shard_);
          moved.Move(*before->rating, r.dbl(0, 1), -1, r.null(0, 0) ? std::nullopt : std::optional(r.text(0, 0)));
          RunCounts(c, moved);
        }
        break;
      }
      case PlayerChange::Kind::kShow: {
        if (!before->hidden) return PlayerChangeOutcome::kUnchanged;
        const PgResult r =
            c.Run("SELECT held_rating, coalesce(rating_at, created_at), language FROM players WHERE id = $1::bigint",
                  {player});
        const ShownRating shown =
            RatingShownAgain(r.null(0, 0) ? std::nullopt : std::optional(r.i64(0, 0)), r.dbl(0, 1),
                             before->progress ? std::optional<int64_t>(before->progress->current_level) : std::nullopt,
                             now, levels_per_minute);
        // $5 and $6 say whether $2 and $4 hold a value (parameters are never NULL).
        c.Run(
            "UPDATE players SET hidden_at = NULL, rating = CASE WHEN $5::int = 1 THEN $2::bigint END, "
            "rating_at = CASE WHEN $5::int = 1 THEN $3::double precision ELSE rating_at END, "
            "held_rating = CASE WHEN $6::int = 1 THEN $4::bigint END, held_at = $7::double precision "
            "WHERE id = $1::bigint",
            {player, shown.rating.value_or(0), shown.rating_at, shown.held.value_or(0), shown.rating ? 1 : 0,
             shown.held ? 1 : 0, now});
        if (shown.rating) {
          CountChanges moved(shard_);
          moved.Move(*shown.rating, shown.rating_at, +1, r.null(0, 2) ? std::nullopt : std::optional(r.text(0, 2)));
          RunCounts(c, moved);
        }
        break;
      }
    }
    entry.before = PlayerStateJson(*before);
    entry.after = PlayerStateJson(*ReadPlayerState(c, player, false));
    AddPlayerAudit(c, entry, player);
    return PlayerChangeOutcome::kChanged;
  });
}

}  // namespace server
