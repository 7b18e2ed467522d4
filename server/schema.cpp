#include "server/schema.h"

#include <string>
#include <string_view>
#include <utility>

namespace server {

namespace {

// The migrations with the words the dialects spell differently: {int64} (a
// 64-bit integer column), {real} (a double), {serial} (the generated
// primary key of players) and {without_rowid} (tables SQLite keeps as their
// primary key's index alone); {ratings_per_block}; {with_name} (see 9 -> 10);
// {tie_widths} (TieWidthsTable); {tie_counts_from_players} (TieCountsFromPlayers);
// {unix_now} (the moment of the migration in Unix seconds); and
// {count_shards} (kCountShardsPostgres, nothing on SQLite).
const char* const kTemplates[] = {
    // 0 -> 1: the base schema.
    R"SQL(
CREATE TABLE users(
  uid TEXT PRIMARY KEY,
  refresh_hash TEXT NOT NULL UNIQUE,
  created_at {int64} NOT NULL
);
CREATE TABLE players(
  id {serial},
  uid TEXT NOT NULL UNIQUE,
  udid TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL DEFAULT '',
  created_at {int64} NOT NULL,
  rating {int64},
  rating_at {real},
  language TEXT,
  language_at {int64}
);
CREATE TABLE progress(
  player_id {int64} PRIMARY KEY REFERENCES players(id),
  current_level INTEGER NOT NULL,
  coins INTEGER NOT NULL,
  reveal_hints INTEGER NOT NULL,
  remove_hints INTEGER NOT NULL,
  entered_in_game_day {real} NOT NULL,
  opened_quest TEXT NOT NULL,
  completed_quest TEXT NOT NULL,
  days_in_row INTEGER NOT NULL,
  updated_at {real} NOT NULL
);
CREATE TABLE chest(
  player_id {int64} PRIMARY KEY REFERENCES players(id),
  last_at {int64} NOT NULL,
  last_day_number INTEGER NOT NULL
);
CREATE TABLE chest_claims(
  player_id {int64} NOT NULL REFERENCES players(id),
  utc_day {int64} NOT NULL,
  day_number INTEGER NOT NULL,
  benefit_type TEXT NOT NULL,
  benefit_amount INTEGER NOT NULL,
  created_at {int64} NOT NULL,
  PRIMARY KEY(player_id, utc_day)
){without_rowid};
CREATE TABLE achievements(
  player_id {int64} NOT NULL REFERENCES players(id),
  achievement_id INTEGER NOT NULL,
  value {int64} NOT NULL DEFAULT 0,
  claimed_stage INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(player_id, achievement_id)
){without_rowid};
CREATE TABLE achievement_ops(
  player_id {int64} NOT NULL REFERENCES players(id),
  operation_id TEXT NOT NULL,
  achievement_id INTEGER NOT NULL,
  value {int64} NOT NULL,
  applied_at {int64} NOT NULL,
  PRIMARY KEY(player_id, operation_id)
){without_rowid};
CREATE TABLE achievement_claims(
  player_id {int64} NOT NULL REFERENCES players(id),
  achievement_id INTEGER NOT NULL,
  stage INTEGER NOT NULL,
  created_at {int64} NOT NULL,
  PRIMARY KEY(player_id, achievement_id, stage)
){without_rowid};
CREATE TABLE sessions(
  player_id {int64} NOT NULL REFERENCES players(id),
  session_id {int64} NOT NULL,
  start_date {int64} NOT NULL,
  language TEXT NOT NULL,
  record TEXT NOT NULL,
  received_at {int64} NOT NULL,
  PRIMARY KEY(player_id, session_id)
){without_rowid};
)SQL",
    // 1 -> 2: indexes of the rankings.
    R"SQL(
CREATE INDEX players_rank ON players(rating DESC, rating_at, id) WHERE rating IS NOT NULL;
CREATE INDEX players_language_rank ON players(language, rating DESC, rating_at, id) WHERE rating IS NOT NULL;
)SQL",
    // 2 -> 3: the players per rating, overall and per language, so that the
    // size of a ranking and a player's position need no count over the players.
    R"SQL(
CREATE TABLE rating_counts(
  rating {int64} PRIMARY KEY,
  players {int64} NOT NULL
);
CREATE TABLE language_rating_counts(
  language TEXT NOT NULL,
  rating {int64} NOT NULL,
  players {int64} NOT NULL,
  PRIMARY KEY(language, rating)
){without_rowid};
INSERT INTO rating_counts SELECT rating, count(*) FROM players WHERE rating IS NOT NULL GROUP BY rating;
INSERT INTO language_rating_counts SELECT language, rating, count(*) FROM players
  WHERE rating IS NOT NULL AND language IS NOT NULL GROUP BY language, rating;
)SQL",
    // 3 -> 4: the players per block of ratings, overall and per language.
    R"SQL(
CREATE TABLE rating_block_counts(
  block {int64} PRIMARY KEY,
  players {int64} NOT NULL
);
CREATE TABLE language_rating_block_counts(
  language TEXT NOT NULL,
  block {int64} NOT NULL,
  players {int64} NOT NULL,
  PRIMARY KEY(language, block)
){without_rowid};
INSERT INTO rating_block_counts SELECT rating / {ratings_per_block}, sum(players) FROM rating_counts
  GROUP BY rating / {ratings_per_block};
INSERT INTO language_rating_block_counts SELECT language, rating / {ratings_per_block}, sum(players)
  FROM language_rating_counts GROUP BY language, rating / {ratings_per_block};
)SQL",
    // 4 -> 5: refresh credentials that rotate on use and expire unused (the
    // one used last stays valid until its successor is used, for a device
    // whose answer was lost); and the level a player reached faster than a
    // person can, held out of the rankings. Users already there count as
    // used now, so that none expires on the upgrade.
    R"SQL(
ALTER TABLE users ADD COLUMN previous_refresh_hash TEXT;
ALTER TABLE users ADD COLUMN refreshed_at {int64} NOT NULL DEFAULT 0;
UPDATE users SET refreshed_at = {unix_now};
CREATE INDEX users_previous_refresh ON users(previous_refresh_hash) WHERE previous_refresh_hash IS NOT NULL;
ALTER TABLE players ADD COLUMN held_rating {int64};
CREATE INDEX players_held ON players(id) WHERE held_rating IS NOT NULL;
)SQL",
    // 5 -> 6: the game's analytics events, each stored once per player and
    // event id, with the level it names pulled out for the level views; and
    // the roll-ups that the views over many days read instead of the events:
    // events per day, name, language and reward variant, and the players
    // active on each day.
    R"SQL(
CREATE TABLE analytics_events(
  player_id {int64} NOT NULL REFERENCES players(id),
  event_id TEXT NOT NULL,
  name TEXT NOT NULL,
  event_time {int64} NOT NULL,
  utc_day {int64} NOT NULL,
  level {int64},
  parameters TEXT NOT NULL,
  variant TEXT NOT NULL,
  language TEXT NOT NULL,
  received_at {int64} NOT NULL,
  PRIMARY KEY(player_id, event_id)
);
CREATE INDEX analytics_events_level ON analytics_events(name, level, player_id) WHERE level IS NOT NULL;
CREATE INDEX analytics_events_day ON analytics_events(utc_day, name);
CREATE TABLE analytics_daily(
  utc_day {int64} NOT NULL,
  name TEXT NOT NULL,
  language TEXT NOT NULL,
  variant TEXT NOT NULL,
  events {int64} NOT NULL,
  PRIMARY KEY(utc_day, name, language, variant)
){without_rowid};
CREATE TABLE analytics_player_days(
  utc_day {int64} NOT NULL,
  player_id {int64} NOT NULL REFERENCES players(id),
  PRIMARY KEY(utc_day, player_id)
){without_rowid};
)SQL",
    // 6 -> 7: the maker's console: its operators (libsodium's Argon2id
    // string), their sessions (kept as the SHA-256 of the cookie's value),
    // the log of every change made through it, the prize tables saved
    // there (one row, counted up at each save) and the daily words it
    // scheduled.
    R"SQL(
CREATE TABLE console_users(
  name TEXT PRIMARY KEY,
  password_hash TEXT NOT NULL,
  created_at {int64} NOT NULL
);
CREATE TABLE console_sessions(
  id_hash TEXT PRIMARY KEY,
  name TEXT NOT NULL REFERENCES console_users(name),
  csrf TEXT NOT NULL,
  expires_at {int64} NOT NULL,
  created_at {int64} NOT NULL
);
CREATE INDEX console_sessions_expiry ON console_sessions(expires_at);
CREATE TABLE console_audit(
  id {serial},
  at {int64} NOT NULL,
  who TEXT NOT NULL,
  what TEXT NOT NULL,
  before TEXT NOT NULL,
  after TEXT NOT NULL
);
CREATE TABLE prize_tables(
  id INTEGER PRIMARY KEY CHECK (id = 1),
  revision {int64} NOT NULL,
  config TEXT NOT NULL
);
CREATE TABLE daily_schedule(
  language TEXT NOT NULL,
  utc_day {int64} NOT NULL,
  word_id INTEGER NOT NULL,
  saved_at {int64} NOT NULL,
  PRIMARY KEY(language, utc_day)
){without_rowid};
)SQL",
    // 7 -> 8: the console's players page: when the console hid a player
    // from the rankings (NULL while listed; the rating waits in held_rating
    // meanwhile), when the level held began to be held, and the player each
    // console change was about.
    R"SQL(
ALTER TABLE players ADD COLUMN hidden_at {int64};
ALTER TABLE players ADD COLUMN held_at {real};
ALTER TABLE console_audit ADD COLUMN player_id {int64};
CREATE INDEX console_audit_player ON console_audit(player_id, id) WHERE player_id IS NOT NULL;
)SQL",
    // 8 -> 9: levels made or re-pictured in the console: drafts, and the
    // published levels the service serves over the content folder, their
    // pictures stored once per version (JPEG bytes as unpadded base64url
    // text, the same in both dialects); and the count of the console's
    // changes, which every process watches to reload what it serves.
    R"SQL(
CREATE TABLE level_drafts(
  level INTEGER NOT NULL,
  language TEXT NOT NULL,
  words TEXT NOT NULL,
  picture_0 TEXT NOT NULL,
  picture_1 TEXT NOT NULL,
  picture_2 TEXT NOT NULL,
  picture_3 TEXT NOT NULL,
  saved_by TEXT NOT NULL,
  saved_at {int64} NOT NULL,
  PRIMARY KEY(level, language)
);
CREATE TABLE level_pictures(
  version TEXT PRIMARY KEY,
  jpeg TEXT NOT NULL
);
CREATE TABLE published_levels(
  level INTEGER NOT NULL,
  language TEXT NOT NULL,
  word TEXT NOT NULL,
  picture_0 TEXT NOT NULL REFERENCES level_pictures(version),
  picture_1 TEXT NOT NULL REFERENCES level_pictures(version),
  picture_2 TEXT NOT NULL REFERENCES level_pictures(version),
  picture_3 TEXT NOT NULL REFERENCES level_pictures(version),
  published_at {int64} NOT NULL,
  PRIMARY KEY(level, language)
);
CREATE TABLE content_revision(
  id INTEGER PRIMARY KEY CHECK (id = 1),
  revision {int64} NOT NULL
);
INSERT INTO content_revision(id, revision) VALUES(1, 0);
)SQL",
    // 9 -> 10: the ranking indexes carry the name, so that a page is read
    // from the index alone instead of fifty rows spread over the players'
    // table ({with_name}: a last key column on SQLite, an included column on
    // PostgreSQL).
    R"SQL(
DROP INDEX players_rank;
DROP INDEX players_language_rank;
CREATE INDEX players_rank ON players(rating DESC, rating_at, id{with_name} WHERE rating IS NOT NULL;
CREATE INDEX players_language_rank ON players(language, rating DESC, rating_at, id{with_name} WHERE rating IS NOT NULL;
)SQL",
    // 10 -> 11: the roll-ups of the console's views of play: what each player
    // has shown so far (first active day, furthest level with its day and
    // language, reward variant, the highest level of each hint kind counted)
    // and counters summed per series, day, number, bucket, label and variant
    // (core_analytics.h says what each series holds). Rows stored before
    // this version are not counted.
    R"SQL(
CREATE TABLE analytics_players(
  player_id {int64} PRIMARY KEY REFERENCES players(id),
  first_day {int64} NOT NULL,
  level {int64} NOT NULL,
  level_day {int64} NOT NULL,
  language TEXT NOT NULL,
  variant TEXT NOT NULL,
  reveal_level {int64} NOT NULL,
  remove_level {int64} NOT NULL
);
CREATE TABLE analytics_counts(
  series TEXT NOT NULL,
  day {int64} NOT NULL,
  num {int64} NOT NULL,
  bucket {int64} NOT NULL,
  label TEXT NOT NULL,
  variant TEXT NOT NULL,
  n {int64} NOT NULL,
  PRIMARY KEY(series, day, num, bucket, label, variant)
){without_rowid};
)SQL",
    // 11 -> 12: the players per rating and tie block (see kTieWidths),
    // overall and per language, counted from the listed players.
    R"SQL(
CREATE TABLE rating_tie_counts(
  rating {int64} NOT NULL,
  scale INTEGER NOT NULL,
  tie {int64} NOT NULL,
  players {int64} NOT NULL,
  PRIMARY KEY(rating, scale, tie)
){without_rowid};
CREATE TABLE language_rating_tie_counts(
  language TEXT NOT NULL,
  rating {int64} NOT NULL,
  scale INTEGER NOT NULL,
  tie {int64} NOT NULL,
  players {int64} NOT NULL,
  PRIMARY KEY(language, rating, scale, tie)
){without_rowid};
{tie_counts_from_players}
)SQL",
    // 12 -> 13: on PostgreSQL the counts per rating, per block and per tie
    // block are kept per shard ({count_shards}): each process adds its
    // changes to rows of its own shard and readers sum the shards, so that
    // two processes raising the same ratings never wait for each other's
    // count rows until a commit. The rows already there become shard 0.
    // SQLite has one writer, which waits for nobody: it keeps one row per
    // key.
    R"SQL(
{count_shards}
)SQL",
};
static_assert(sizeof(kTemplates) / sizeof(kTemplates[0]) == kSchemaVersion);

// The tie counts of both lists from the listed players (the tables empty).
const char* const kTieCountsFromPlayers = R"SQL(
WITH w(scale, width) AS ({tie_widths})
INSERT INTO rating_tie_counts SELECT p.rating, w.scale, CAST(floor(coalesce(p.rating_at, 0) / w.width) AS {int64}),
  count(*) FROM players p CROSS JOIN w WHERE p.rating IS NOT NULL GROUP BY 1, 2, 3;
WITH w(scale, width) AS ({tie_widths})
INSERT INTO language_rating_tie_counts SELECT p.language, p.rating, w.scale,
  CAST(floor(coalesce(p.rating_at, 0) / w.width) AS {int64}), count(*) FROM players p CROSS JOIN w
  WHERE p.rating IS NOT NULL AND p.language IS NOT NULL GROUP BY 1, 2, 3, 4;
)SQL";

// The shard column of every count table, last in its key (a key's shards
// lie side by side in the index, summed in one range).
constexpr const char* kCountShardsPostgres = R"SQL(
ALTER TABLE rating_counts ADD COLUMN shard INTEGER NOT NULL DEFAULT 0;
ALTER TABLE rating_counts DROP CONSTRAINT rating_counts_pkey, ADD PRIMARY KEY(rating, shard);
ALTER TABLE language_rating_counts ADD COLUMN shard INTEGER NOT NULL DEFAULT 0;
ALTER TABLE language_rating_counts DROP CONSTRAINT language_rating_counts_pkey,
  ADD PRIMARY KEY(language, rating, shard);
ALTER TABLE rating_block_counts ADD COLUMN shard INTEGER NOT NULL DEFAULT 0;
ALTER TABLE rating_block_counts DROP CONSTRAINT rating_block_counts_pkey, ADD PRIMARY KEY(block, shard);
ALTER TABLE language_rating_block_counts ADD COLUMN shard INTEGER NOT NULL DEFAULT 0;
ALTER TABLE language_rating_block_counts DROP CONSTRAINT language_rating_block_counts_pkey,
  ADD PRIMARY KEY(language, block, shard);
ALTER TABLE rating_tie_counts ADD COLUMN shard INTEGER NOT NULL DEFAULT 0;
ALTER TABLE rating_tie_counts DROP CONSTRAINT rating_tie_counts_pkey, ADD PRIMARY KEY(rating, scale, tie, shard);
ALTER TABLE language_rating_tie_counts ADD COLUMN shard INTEGER NOT NULL DEFAULT 0;
ALTER TABLE language_rating_tie_counts DROP CONSTRAINT language_rating_tie_counts_pkey,
  ADD PRIMARY KEY(language, rating, scale, tie, shard);
)SQL";

}  // namespace

std::string TieWidthsTable() {
  std::string out = "VALUES ";
  for (int scale = 0; scale < kTieScales; ++scale) {
    if (scale > 0) out += ", ";
    out += "(" + std::to_string(scale) + ", " + std::to_string(static_cast<int64_t>(kTieWidths[scale])) + ".0)";
  }
  return out;
}

std::string TieCountsFromPlayers(SqlDialect dialect) {
  const std::string tie_widths = TieWidthsTable();
  const SqlWord words[] = {
      {"{int64}", dialect == SqlDialect::kSqlite ? "INTEGER" : "BIGINT"},
      {"{tie_widths}", tie_widths},
  };
  return SpellWords(kTieCountsFromPlayers, words);
}

std::vector<std::string> SchemaMigrations(SqlDialect dialect) {
  const bool sqlite = dialect == SqlDialect::kSqlite;
  const std::string per_block = std::to_string(kRatingsPerBlock);
  const std::string tie_widths = TieWidthsTable();
  const SqlWord words[] = {
      {"{tie_counts_from_players}", kTieCountsFromPlayers},  // first: it holds words of its own
      {"{int64}", sqlite ? "INTEGER" : "BIGINT"},
      {"{real}", sqlite ? "REAL" : "DOUBLE PRECISION"},
      {"{serial}", sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY"},
      {"{without_rowid}", sqlite ? " WITHOUT ROWID" : ""},
      {"{ratings_per_block}", per_block},
      {"{with_name}", sqlite ? ", name)" : ") INCLUDE (name)"},
      {"{tie_widths}", tie_widths},
      {"{unix_now}", sqlite ? "CAST(strftime('%s', 'now') AS INTEGER)" : "extract(epoch FROM now())::bigint"},
      {"{count_shards}", sqlite ? "" : kCountShardsPostgres},
  };
  std::vector<std::string> out;
  for (const char* text : kTemplates) out.push_back(SpellWords(text, words));
  return out;
}

// Takes the text by value and edits that copy. The words are applied one after another over the
// whole text, so a later word is also replaced inside the spelling of an earlier one. A word must
// not be empty, as it would match at every position and the loop would not end.
std::string SpellWords(std::string text, std::span<const SqlWord> words) {
  for (const auto& [word, spelling] : words) {
    // The search goes on behind the inserted spelling, so a spelling that contains its own word is
    // not expanded again. With "BIGINT" put in at 10, the next search starts at 16.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + spelling.size())) {
      text.replace(at, word.size(), spelling);
    }
  }
  return text;
}

std::string LikeLiteral(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace server
