#pragma once
// The schema of the service's database, written once for both storages:
// its migrations, entry i bringing the schema from version i to i + 1, in
// the dialect of SQLite or of PostgreSQL.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

inline constexpr int kSchemaVersion = 12;

// Ratings are counted one by one and per block of this many (block = rating
// / kRatingsPerBlock; ratings are never negative): a ranking's size and the
// players above a rating are then sums over a few blocks and at most one
// block's ratings, however many ratings players reach.
inline constexpr int64_t kRatingsPerBlock = 64;

enum class SqlDialect { kSqlite, kPostgres };

std::vector<std::string> SchemaMigrations(SqlDialect dialect);

// `text` with every occurrence of each word replaced by its spelling (SQL
// written once for the variants that differ in a few words).
using SqlWord = std::pair<std::string_view, std::string_view>;
std::string SpellWords(std::string text, std::span<const SqlWord> words);

// `text` as a LIKE pattern that matches it literally (written with
// ESCAPE '\'): a name holding % or _ finds that name, not every name.
std::string LikeLiteral(std::string_view text);

}  // namespace server
