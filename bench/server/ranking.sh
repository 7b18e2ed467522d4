#!/usr/bin/env bash
# The ranking page among 1,000,000 players on both storages (ranking_bench),
# pinned to the CPUs of PICTORA_BENCH_CPUS (default "0,1"), the PostgreSQL
# cluster (a throwaway one, scripts/pg-test-cluster.sh) on the same CPUs;
# then the pages a second pictora-server answers on SQLite among as many
# players (wrk with ranking_pages.lua, 64 connections of 64 rated players,
# pages spread over the list; wrk on PICTORA_BENCH_WRK_CPUS).
#
#   bench/server/ranking.sh [path/to/ranking_bench] [path/to/pictora-server] [seconds]
#
# The server serves the content build beside it (PICTORA_BENCH_CONTENT
# names another). PICTORA_BENCH_RANKING chooses the parts: "latency pages" (the default),
# "latency" (ranking_bench alone) or "pages" (the server alone).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=bench/server/lib.sh
. "$here/lib.sh"
bin="${1:-$here/../../build/bench/server/ranking_bench}"
server_bin="${2:-$here/../../build/server/pictora-server}"
seconds="${3:-10}"
cpus="${PICTORA_BENCH_CPUS:-0,1}"
wrk_cpus="${PICTORA_BENCH_WRK_CPUS:-$cpus}"
parts="${PICTORA_BENCH_RANKING:-latency pages}"
[ -x "$bin" ] || { echo "no ranking_bench at $bin"; exit 1; }
work="$(mktemp -d ${PICTORA_BENCH_TMP:+-p $PICTORA_BENCH_TMP})"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  "$here/../../scripts/pg-test-cluster.sh" stop "$work/pg" || true
  rm -rf "$work"
}
trap cleanup EXIT

if [[ " $parts " == *" latency "* ]]; then
  mkdir -p "$work/sqlite"
  taskset -c "$cpus" "$bin" sqlite "$work/sqlite"
  taskset -c "$cpus" "$here/../../scripts/pg-test-cluster.sh" start "$work/pg" > /dev/null
  taskset -c "$cpus" "$bin" postgresql "$(cat "$work/pg/url")"
fi

if [[ " $parts " == *" pages "* ]]; then
  command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)"; exit 1; }
  [ -x "$server_bin" ] || { echo "no server binary at $server_bin"; exit 1; }
  mkdir -p "$work/pages/data"
  "$bin" sqlite "$work/pages" --seed-only
  mv "$work/pages/ranking.db" "$work/pages/data/pictora.db"
  server_flags="${PICTORA_BENCH_SERVER_FLAGS---threads 1}"
  # The content build beside the server's (its languages name the list).
  content="${PICTORA_BENCH_CONTENT:-$(dirname "$server_bin")/../content}"
  # shellcheck disable=SC2086
  taskset -c "$cpus" "$server_bin" --listen 127.0.0.1:0 --data-dir "$work/pages/data" --content-dir "$content" \
    --no-access-log \
    "${bench_limits[@]}" $server_flags > "$work/out" 2> "$work/err" &
  server_pid=$!
  port="$(server_port "$work/out" "$work/err")"
  base="http://127.0.0.1:$port"
  prepare_players "$base" 64 ranked "$work/tokens"
  # Each player rated somewhere in the list (ratings 1 to 1999, among the
  # seeded players' ties), every other one playing in English.
  i=0
  while read -r token; do
    i=$((i + 1))
    curl -sf -o /dev/null -H "Authorization: Bearer $token" -H "Content-Type: application/json" \
      -d "{\"CurrentLevel\":$(( (i * 617) % 1999 + 1 )),\"Coins\":1,\"RevealHints\":1,\"RemoveHints\":2,\"EnteredInGameDay\":1709337600.0,\"OpenedQuest\":\"1\",\"CompletedQuest\":\"1\",\"DaysInRow\":1}" \
      "$base/player/set-progress"
    if [ $((i % 2)) = 0 ]; then
      curl -sf -o /dev/null -H "Authorization: Bearer $token" --data-urlencode "language=English" "$base/player/set-language"
    fi
  done < "$work/tokens"
  echo "ranking pages of pictora-server (SQLite, 1,000,000 players): 64 connections, ${seconds}s, CPUs $cpus (wrk $wrk_cpus)"
  export PICTORA_TOKENS="$work/tokens" PICTORA_PAGES=20000
  taskset -c "$wrk_cpus" wrk -t2 -c64 -d2s -s "$here/ranking_pages.lua" "$base" > /dev/null
  taskset -c "$wrk_cpus" wrk -t2 -c64 -d"${seconds}s" --latency -s "$here/ranking_pages.lua" "$base" | tee "$work/wrk.out"
  if grep -q "Non-2xx" "$work/wrk.out"; then echo "ranking pages: answers other than 200"; exit 1; fi
fi
