#!/usr/bin/env bash
# Seeds a server's database for the console's views at scale and times each
# view: PLAYERS players with SESSIONS session records (spread evenly), the
# players' active days, and the roll-ups those rows make (funnel, level
# times, hints, activity, cohorts, economy, daily features), all in one
# transaction of generated rows (no round trip per row); the players'
# levels, days and languages are spread so that the funnel holds about as
# many counters as players (its worst case). Then the server
# runs on it and every view page and CSV is fetched, each timed.
# Usage: views_seed.sh SERVER_BIN CONTENT_DIR (--data-dir DIR | --database URL) [PLAYERS] [SESSIONS]
set -euo pipefail
server=$1 content=$2 kind=$3 where=$4
players=${5:-1000000}
sessions=${6:-50000000}
per_player=$(( sessions / players ))
days=180
today=$(( $(date +%s) / 86400 ))
first=$(( today - days + 1 ))
password='bench password 123'

# On PostgreSQL the server still keeps its generated secret in a data
# folder: a temporary one, not the current folder.
secret_dir=()
if [ "$kind" = --database ]; then secret_dir=(--data-dir "$(mktemp -d)"); fi
printf '%s\n' "$password" | "$server" console-user add bench "$kind" "$where" >/dev/null

# The generated rows, in the words both databases share; {series} is the
# table function's column of SQLite ("value") or of PostgreSQL.
read -r -d '' seed <<SQL || true
INSERT INTO players(id, uid, created_at, language)
  SELECT value, 'seed-' || value, ($first + value % $days) * 86400, 'L' || (value % 10) FROM generate_series(1, $players);
INSERT INTO sessions(player_id, session_id, start_date, language, record, received_at)
  SELECT p.value, s.value, ($first + (p.value + s.value * 3) % $days) * 86400 + 3600, 'L' || (p.value % 10),
         '{"id":' || s.value || ',"completedLevels":[' || s.value || ']}', 0
  FROM generate_series(1, $players) p, generate_series(1, $per_player) s;
INSERT INTO analytics_player_days(utc_day, player_id)
  SELECT DISTINCT $first + (p.value + s.value * 3) % $days, p.value
  FROM generate_series(1, $players) p, generate_series(1, $per_player) s;
INSERT INTO analytics_players(player_id, first_day, level, level_day, language, variant, reveal_level, remove_level)
  SELECT value, $first + value % $days, value % 600, $first + (value / 600) % $days, 'L' || ((value / (600 * $days)) % 10),
         CASE WHEN value % 2 = 0 THEN 'base' ELSE 'alt' END, value % 600, value % 600
  FROM generate_series(1, $players);
INSERT INTO analytics_counts(series, day, num, bucket, label, variant, n)
  SELECT 'funnel', 0, level, 0, language, '', count(*) FROM analytics_players GROUP BY level, language;
INSERT INTO analytics_counts(series, day, num, bucket, label, variant, n)
  SELECT 'funnel_day', level_day, level, 0, language, '', count(*) FROM analytics_players GROUP BY level_day, level, language;
INSERT INTO analytics_counts(series, day, num, bucket, label, variant, n)
  SELECT 'active', utc_day, 0, 0, '', '', count(*) FROM analytics_player_days GROUP BY utc_day;
INSERT INTO analytics_counts(series, day, num, bucket, label, variant, n)
  SELECT 'sessions', start_date / 86400, 0, 0, '', '', count(*) FROM sessions GROUP BY start_date / 86400;
INSERT INTO analytics_counts(series, day, num, bucket, label, variant, n)
  SELECT 'cohort', first_day, 0, 0, '', '', count(*) FROM analytics_players GROUP BY first_day;
INSERT INTO analytics_counts(series, day, num, bucket, label, variant, n)
  SELECT 'cohort', a.first_day, k.value, 0, '', '', count(*)
  FROM analytics_players a, (SELECT 1 AS value UNION ALL SELECT 7 UNION ALL SELECT 30) k, analytics_player_days d
  WHERE d.utc_day = a.first_day + k.value AND d.player_id = a.player_id GROUP BY a.first_day, k.value;
INSERT INTO analytics_counts(series, day, num, bucket, label, variant, n)
  SELECT 'level_time', 0, l.value, b.value, '', '', 1 + (l.value * b.value) % 50
  FROM generate_series(-1, 600) l, generate_series(1, 299) b;
INSERT INTO analytics_counts(series, day, num, bucket, label, variant, n)
  SELECT 'hint', 0, l.value, 0, k, '', 1000 + l.value FROM generate_series(-1, 600) l, (SELECT 'reveal' AS k UNION ALL SELECT 'remove') kinds;
INSERT INTO analytics_counts(series, day, num, bucket, label, variant, n)
  SELECT s, d.value, 0, 0, src, v, 100 + d.value % 50 FROM generate_series($first, $today) d,
  (SELECT 'coins_earned' AS s, 'levels' AS src UNION ALL SELECT 'coins_earned', 'daily' UNION ALL SELECT 'coins_earned', 'chest'
   UNION ALL SELECT 'coins_earned', 'achievements' UNION ALL SELECT 'coins_earned', 'videos' UNION ALL SELECT 'coins_spent', 'hints'
   UNION ALL SELECT 'free_hints_granted', 'reveal' UNION ALL SELECT 'free_hints_used', 'reveal') kinds,
  (SELECT 'base' AS v UNION ALL SELECT 'alt') variants;
INSERT INTO analytics_counts(series, day, num, bucket, label, variant, n)
  SELECT 'daily_quest', value, 0, 0, '', '', 5000 + value % 100 FROM generate_series($first, $today);
INSERT INTO analytics_counts(series, day, num, bucket, label, variant, n)
  SELECT 'chest_day', d.value, n.value, 0, '', '', 1000 FROM generate_series($first, $today) d, generate_series(1, 7) n;
INSERT INTO analytics_counts(series, day, num, bucket, label, variant, n)
  SELECT 'streak', 0, value, 0, '', '', 100000 / (value + 1) FROM generate_series(0, 365);
SQL

start=$(date +%s)
if [ "$kind" = --data-dir ]; then
  db="$where/pictora.db"
  # SQLite's table function names its column "value" already.
  sqlite3 "$db" "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA cache_size=-1000000; BEGIN; $seed COMMIT;" >/dev/null
else
  psql -q -v ON_ERROR_STOP=1 "$where" <<PSQL
SET synchronous_commit = off;
-- The generated rows name only players generated before them: no foreign
-- key check per row (as a restore does).
SET session_replication_role = replica;
BEGIN;
$(printf '%s' "$seed" | sed -E 's/generate_series\(([^)]*)\) ([a-z]+)/generate_series(\1) AS \2(value)/g; s/generate_series\(([^)]*)\);/generate_series(\1) AS g(value);/g; s/generate_series\(([^)]*)\)$/generate_series(\1) AS g(value)/g' | sed -E 's/FROM generate_series\(([^)]*)\)( GROUP| WHERE|;|$)/FROM generate_series(\1) AS g(value)\2/g')
COMMIT;
ANALYZE;
PSQL
fi
echo "seeded $players players, $(( players * per_player )) sessions in $(( $(date +%s) - start )) s"

# The server on the seeded database; every view timed through its page and CSVs.
log=$(mktemp)
"$server" --listen 127.0.0.1:0 --console-listen 127.0.0.1:0 "$kind" "$where" "${secret_dir[@]}" --content-dir "$content" --no-access-log >"$log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; rm -f "$log" "$log.jar"' EXIT
for _ in $(seq 100); do grep -q "console listening" "$log" && break; sleep 0.1; done
console=http://$(sed -n 's/^pictora-server console listening on \([^ ]*\).*/\1/p' "$log")
curl -s -c "$log.jar" -o /dev/null --data-urlencode name=bench --data-urlencode "password=$password" "$console/sign-in"
printf '%-40s %-6s %s\n' view status seconds
for view in funnel difficulty retention economy daily-features "level?level=300" funnel.csv?table=levels difficulty.csv?table=levels retention.csv?table=cohorts economy.csv?table=daily; do
  printf '%-40s %s\n' "$view" "$(curl -s -b "$log.jar" -o /dev/null -w '%{http_code} %{time_total}' "$console/views/$view")"
done
