// The ranking page of a player among 1,000,000 rated players, on either
// storage: the one call "/pictoraQuest/rating/player-rating-list" makes of
// the storage (the list's size, a page and the caller's own standing),
// overall and within one language, for callers spread over the whole list:
// the first page, the page the caller stands on (half way down the list on
// average) and the last page.
//
//   ranking_bench sqlite DIR          seeds DIR/ranking.db
//   ranking_bench postgresql URL      seeds the (empty) database of URL
//   ... --seed-only                   seeds and stops (for a server to use)
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "server/postgres_storage.h"
#include "server/schema.h"
#include "server/sqlite_storage.h"

namespace {

constexpr int kPlayers = 1000000;

// Players with ratings 0..1999, many ties, and three languages, in each
// dialect; then the per-rating counts rebuilt from them in the words both
// share.
const char* const kSqliteSeed = R"SQL(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)
INSERT INTO players(uid, name, created_at, rating, rating_at, language)
SELECT 'u' || i, 'p' || i, 0, abs(random()) % 2000, i * 0.001,
       CASE i % 3 WHEN 0 THEN 'English' WHEN 1 THEN 'Russian' ELSE 'German' END FROM n;
)SQL";

const char* const kPostgresSeed = R"SQL(
BEGIN;
INSERT INTO players(uid, name, created_at, rating, rating_at, language)
SELECT 'u' || i, 'p' || i, 0, (random() * 1999)::bigint, i * 0.001,
       CASE i % 3 WHEN 0 THEN 'English' WHEN 1 THEN 'Russian' ELSE 'German' END
FROM generate_series(1, 1000000) AS i;
)SQL";

const std::string kCountsFromPlayers =
    server::SpellWords(R"SQL(
DELETE FROM rating_counts;
DELETE FROM language_rating_counts;
DELETE FROM rating_block_counts;
DELETE FROM language_rating_block_counts;
DELETE FROM rating_tie_counts;
DELETE FROM language_rating_tie_counts;
INSERT INTO rating_counts SELECT rating, count(*) FROM players WHERE rating IS NOT NULL GROUP BY rating;
INSERT INTO language_rating_counts SELECT language, rating, count(*) FROM players
  WHERE rating IS NOT NULL AND language IS NOT NULL GROUP BY language, rating;
INSERT INTO rating_block_counts SELECT rating / {per_block}, sum(players) FROM rating_counts
  GROUP BY rating / {per_block};
INSERT INTO language_rating_block_counts SELECT language, rating / {per_block}, sum(players)
  FROM language_rating_counts GROUP BY language, rating / {per_block};
)SQL",
                       {{{"{per_block}", std::to_string(server::kRatingsPerBlock)}}});
std::string SeedAll(const std::string& seed, server::SqlDialect dialect) {
  return seed + kCountsFromPlayers + server::TieCountsFromPlayers(dialect) + "COMMIT;\nANALYZE;\n";
}
const std::string kSqliteSeedAll = SeedAll(kSqliteSeed, server::SqlDialect::kSqlite);
const std::string kPostgresSeedAll = SeedAll(kPostgresSeed, server::SqlDialect::kPostgres);

void Report(const char* what, std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("  %-32s median %.3f ms, p99 %.3f ms, max %.3f ms (%zu pages)\n", what, ms[ms.size() / 2],
              ms[ms.size() * 99 / 100], ms.back(), ms.size());
}

// For comparison: the page the caller stands on read through every entry
// before it (LIMIT and OFFSET on the rank index alone).
std::string OffsetPage(int64_t offset) {
  return "SELECT name, rating FROM players WHERE rating IS NOT NULL ORDER BY rating DESC, rating_at, id "
         "LIMIT 50 OFFSET " +
         std::to_string(offset);
}

enum class Which { kFirst, kOwn, kLast };

// One page as the endpoint asks for it, timed; the page the caller stands on
// and the last page are found by a call before it.
double Page(server::Storage& s, int64_t player, const std::string& language, Which which) {
  constexpr int64_t kPageSize = 50;
  const auto first = s.ranking(player, language, 0, kPageSize);
  int64_t page = 0;
  if (which == Which::kOwn && first.own) page = (first.own->position - 1) / kPageSize;
  if (which == Which::kLast) page = (first.total - 1) / kPageSize;
  const auto start = std::chrono::steady_clock::now();
  const auto view = s.ranking(player, language, page * kPageSize, kPageSize);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const bool own_listed =
      which != Which::kOwn || std::any_of(view.page.begin(), view.page.end(), [&](const server::RankRow& r) {
        return view.own && r.position == view.own->position && r.name == view.own->name;
      });
  if (view.total < kPlayers / 4 || view.page.empty() || !view.own || !own_listed) std::printf("unexpected answer\n");
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const bool seed_only = argc == 4 && std::string(argv[3]) == "--seed-only";
  if (argc != 3 && !seed_only) {
    std::fprintf(stderr, "usage: %s sqlite DIR | postgresql URL [--seed-only]\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  std::unique_ptr<server::Storage> storage;
  std::function<void(const std::string&)> query;  // runs a statement on the seeded database
  sqlite3* db = nullptr;
  const auto seed_start = std::chrono::steady_clock::now();
  if (kind == "sqlite") {
    const std::string path = std::string(argv[2]) + "/ranking.db";
    { server::SqliteStorage schema(path); }
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, kSqliteSeedAll.c_str(), nullptr, nullptr, nullptr)) {
      std::fprintf(stderr, "seeding failed: %s\n", sqlite3_errmsg(db));
      return 1;
    }
    query = [db](const std::string& sql) { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); };
    storage = std::make_unique<server::SqliteStorage>(path);
  } else if (kind == "postgresql") {
    storage = std::make_unique<server::PostgresStorage>(argv[2], 2);
    PGconn* c = PQconnectdb(argv[2]);
    PGresult* r = PQexec(c, kPostgresSeedAll.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      std::fprintf(stderr, "seeding failed: %s\n", PQerrorMessage(c));
      return 1;
    }
    PQclear(r);
    query = [c](const std::string& sql) { PQclear(PQexec(c, sql.c_str())); };
  } else {
    std::fprintf(stderr, "unknown storage %s\n", kind.c_str());
    return 2;
  }
  std::printf("%s: %d players seeded in %.1f s\n", kind.c_str(), kPlayers,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - seed_start).count());
  if (seed_only) {
    // The last connection to close folds the WAL back into the file.
    storage.reset();
    sqlite3_close(db);
    return 0;
  }
  std::mt19937 random(7);
  std::uniform_int_distribution<int64_t> any(1, kPlayers);
  for (int warm = 0; warm < 20; ++warm) Page(*storage, any(random), "", Which::kOwn);
  for (const auto& [which, name] : {std::pair{Which::kFirst, "first page"}, std::pair{Which::kOwn, "own page"},
                                    std::pair{Which::kLast, "last page"}}) {
    std::vector<double> overall, english;
    for (int i = 0; i < 500; ++i) {
      overall.push_back(Page(*storage, any(random), "", which));
      english.push_back(Page(*storage, 3 * (any(random) % (kPlayers / 3) + 1), "English", which));  // ids 3, 6, ...
    }
    Report((std::string(name) + ", every player").c_str(), overall);
    Report((std::string(name) + ", English players").c_str(), english);
  }
  std::vector<double> offset;
  for (int i = 0; i < 20; ++i) {
    const auto start = std::chrono::steady_clock::now();
    query(OffsetPage(any(random) - 1));
    offset.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  Report("own page by OFFSET alone", offset);
  return 0;
}
