#pragma once
// The schema of the service's database, written once for both storages:
// its migrations, entry i bringing the schema from version i to i + 1, in
// the dialect of SQLite or of PostgreSQL.
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

inline constexpr int kSchemaVersion = 13;

// Ratings are counted one by one and per block of this many (block = rating
// / kRatingsPerBlock; ratings are never negative): a ranking's size and the
// players above a rating are then sums over a few blocks and at most one
// block's ratings, however many ratings players reach.
inline constexpr int64_t kRatingsPerBlock = 64;

// Within one rating the players are also counted per tie block: the players
// who reached that rating within one span of time (block = floor(rating_at /
// width)), at three widths, each 64 times the one before. Those who reached
// a rating before a player are then the few coarse blocks before theirs, at
// most 63 blocks of each finer width, and the players of one 64 s block,
// however many share the rating. The widths are powers of two, so a block's
// first moment (block * width) is exact and compares as the division does.
inline constexpr int kTieScales = 3;
inline constexpr double kTieWidths[kTieScales] = {64.0, 4096.0, 262144.0};
inline constexpr int64_t kTiesPerCoarserTie = 64;

inline int64_t TieBlock(double rating_at, int scale) {
  return static_cast<int64_t>(std::floor(rating_at / kTieWidths[scale]));
}

enum class SqlDialect { kSqlite, kPostgres };

// The tie widths as rows (scale, width) of a VALUES list, for SQL that
// counts tie blocks from the players.
std::string TieWidthsTable();

// SQL that counts the tie blocks of both lists from the listed players,
// into empty count tables (the schema's migration does so, as may a tool
// that rebuilds the counts).
std::string TieCountsFromPlayers(SqlDialect dialect);

std::vector<std::string> SchemaMigrations(SqlDialect dialect);

// `text` with every occurrence of each word replaced by its spelling (SQL
// written once for the variants that differ in a few words).
using SqlWord = std::pair<std::string_view, std::string_view>;
std::string SpellWords(std::string text, std::span<const SqlWord> words);

// `text` as a LIKE pattern that matches it literally (written with
// ESCAPE '\'): a name holding % or _ finds that name, not every name.
std::string LikeLiteral(std::string_view text);

}  // namespace server
