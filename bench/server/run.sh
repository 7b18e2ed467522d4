#!/usr/bin/env bash
# Loopback load test of pictora-server with wrk (Debian package "wrk"):
# "/pictoraQuest/chest/get-state" and "/player/set-progress", 64 connections.
#
#   bench/server/run.sh [path/to/pictora-server] [seconds]
#   PICTORA_BENCH_STORAGE=postgresql bench/server/run.sh ...
#
# With PICTORA_BENCH_STORAGE=postgresql the server stores in a throwaway
# PostgreSQL cluster (scripts/pg-test-cluster.sh) on the same CPUs, reached
# through its Unix socket (PICTORA_BENCH_PG_TCP=1: loopback TCP). TMPDIR
# chooses where the cluster's files go (a tmpfs such as /dev/shm takes the
# disk's flushes out of the figures).
#
# The "healthz" run (no token, no storage) shows the front end's own ceiling.
# On PostgreSQL a last run, "pgbench", is the anchor of the state request:
# pgbench (-M prepared, 64 clients, 2 threads) sends the state request's
# SELECT for the same players to the same cluster on the same CPUs.
# The server and wrk share the CPUs named by PICTORA_BENCH_CPUS (default
# "0,1": two cores, as on CI), both pinned with taskset; PICTORA_BENCH_WRK_CPUS
# and PICTORA_BENCH_PG_CPUS give wrk (and pgbench) and the database CPUs of
# their own instead. Traffic goes to
# 127.0.0.1 only; each run is bounded by its duration.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=bench/server/lib.sh
. "$here/lib.sh"
bin="${1:-$here/../../build/server/pictora-server}"
seconds="${2:-10}"
cpus="${PICTORA_BENCH_CPUS:-0,1}"
wrk_cpus="${PICTORA_BENCH_WRK_CPUS:-$cpus}"
pg_cpus="${PICTORA_BENCH_PG_CPUS:-$cpus}"
connections=64
players=64
threads=2

command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)"; exit 1; }
[ -x "$bin" ] || { echo "no server binary at $bin"; exit 1; }

work="$(mktemp -d ${PICTORA_BENCH_TMP:+-p $PICTORA_BENCH_TMP})"
server_pid=""
storage="${PICTORA_BENCH_STORAGE:-sqlite}"
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ "$storage" = postgresql ]; then "$here/../../scripts/pg-test-cluster.sh" stop "$work/pg" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ "$storage" = postgresql ]; then
  taskset -c "$pg_cpus" "$here/../../scripts/pg-test-cluster.sh" start "$work/pg" > /dev/null
  # The database on the same machine: its Unix socket, as a deployment
  # would use (PICTORA_BENCH_PG_TCP=1 for loopback TCP).
  url_file=socket-url
  if [ -n "${PICTORA_BENCH_PG_TCP:-}" ]; then url_file=url; fi
  PICTORA_DATABASE_URL="$(cat "$work/pg/$url_file")"
  export PICTORA_DATABASE_URL
fi
# wrk takes about a third of the two cores; one event loop serves the rest
# with a shorter tail than two loops contending with wrk's threads
# (PICTORA_BENCH_SERVER_FLAGS="" for the default of a loop per core).
server_flags="${PICTORA_BENCH_SERVER_FLAGS---threads 1}"
taskset -c "$cpus" "$bin" --listen 127.0.0.1:0 --data-dir "$work/data" --no-access-log "${bench_limits[@]}" $server_flags \
  > "$work/out" 2> "$work/err" &
server_pid=$!
port="$(server_port "$work/out" "$work/err")"
base="http://127.0.0.1:$port"

prepare_players "$base" "$players" bench "$work/tokens"
export PICTORA_TOKENS="$work/tokens"

echo "pictora-server load test ($storage): $connections connections, $threads wrk threads, ${seconds}s each," \
  "CPUs $cpus (wrk $wrk_cpus${PICTORA_DATABASE_URL:+, database $pg_cpus})"
echo "machine: $(nproc) CPUs online, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
for script in ${PICTORA_BENCH_SCRIPTS:-healthz get_state set_progress}; do
  echo
  echo "== $script"
  # A short warm-up, then the measured run.
  taskset -c "$wrk_cpus" wrk -t"$threads" -c"$connections" -d2s -s "$here/$script.lua" "$base" > /dev/null
  taskset -c "$wrk_cpus" wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency -s "$here/$script.lua" "$base" \
    | tee "$work/wrk.out"
  # The scripts leave answers unread for speed; wrk counts the ones that
  # were not 200.
  if grep -q "Non-2xx" "$work/wrk.out"; then echo "$script: answers other than 200"; exit 1; fi
  size() { if [ -f "$1" ]; then echo "$(( $(stat -c %s "$1") / 1024 )) KiB"; else echo "none"; fi; }
  if [ "$storage" = sqlite ]; then
    echo "SQLite after the run: database $(size "$work/data/pictora.db"), WAL $(size "$work/data/pictora.db-wal")"
  fi
done

if [ "$storage" = postgresql ] && command -v pgbench >/dev/null; then
  echo
  echo "== pgbench (the state request's SELECT, prepared)"
  # The chest and its last claim, as the server reads it (players 1 to 64).
  cat > "$work/get_state.sql" <<SQL
\\set player random(1, $players)
SELECT c.last_at, c.last_day_number, COALESCE(k.benefit_type, ''), COALESCE(k.benefit_amount, 0) FROM chest c
  LEFT JOIN chest_claims k ON k.player_id = c.player_id AND k.utc_day = c.last_at / 86400
  WHERE c.player_id = :player;
SQL
  taskset -c "$wrk_cpus" pgbench -n -M prepared -c "$connections" -j "$threads" -T 2 -f "$work/get_state.sql" \
    "$PICTORA_DATABASE_URL" > /dev/null 2>&1
  taskset -c "$wrk_cpus" pgbench -n -M prepared -c "$connections" -j "$threads" -T "$seconds" -f "$work/get_state.sql" \
    "$PICTORA_DATABASE_URL" 2>&1 | grep -E "^(tps|latency|number of failed)"
fi
