#pragma once
// The schema of the service's database, written once for both storages:
// its migrations, entry i bringing the schema from version i to i + 1, in
// the dialect of SQLite or of PostgreSQL.
#include <string>
#include <vector>

namespace server {

inline constexpr int kSchemaVersion = 3;

enum class SqlDialect { kSqlite, kPostgres };

std::vector<std::string> SchemaMigrations(SqlDialect dialect);

}  // namespace server
