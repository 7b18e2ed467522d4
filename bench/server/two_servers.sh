#!/usr/bin/env bash
# Two pictora-server processes over one PostgreSQL database (a throwaway
# cluster, scripts/pg-test-cluster.sh), each with 32 players of its own
# raising their level with every upload (raise_levels.lua, one wrk per
# server), and the deadlocks the database broke meanwhile; first, as the
# anchor, the first server alone with 64 players of its own and the same
# connections in all.
#
#   bench/server/two_servers.sh [path/to/pictora-server] [seconds]
#
# The first server runs on the CPUs of PICTORA_BENCH_CPUS (default "0,1"),
# the second on PICTORA_BENCH_CPUS2 (default: the first's), wrk on
# PICTORA_BENCH_WRK_CPUS and the database on PICTORA_BENCH_PG_CPUS (both
# default: the servers' CPUs). With PICTORA_LEVELS_BY_CLOCK=1 every player
# of both servers climbs the same levels at the same moments
# (raise_levels.lua), so that their batches move the same count rows.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=bench/server/lib.sh
. "$here/lib.sh"
bin="${1:-$here/../../build/server/pictora-server}"
seconds="${2:-8}"
cpus="${PICTORA_BENCH_CPUS:-0,1}"
cpus2="${PICTORA_BENCH_CPUS2:-$cpus}"
wrk_cpus="${PICTORA_BENCH_WRK_CPUS:-$cpus}"
pg_cpus="${PICTORA_BENCH_PG_CPUS:-$cpus}"
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)"; exit 1; }
[ -x "$bin" ] || { echo "no server binary at $bin"; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  "$here/../../scripts/pg-test-cluster.sh" stop "$work/pg" || true
  rm -rf "$work"
}
trap cleanup EXIT

taskset -c "$pg_cpus" "$here/../../scripts/pg-test-cluster.sh" start "$work/pg" > /dev/null
url="$(cat "$work/pg/socket-url")"
head -c 24 /dev/urandom | base64 > "$work/secret"
ports=()
server_cpus=("$cpus" "$cpus2")
for i in 1 2; do
  taskset -c "${server_cpus[$((i - 1))]}" "$bin" --listen 127.0.0.1:0 --data-dir "$work/data$i" --secret-file "$work/secret" \
    --database "$url" --no-access-log "${bench_limits[@]}" > "$work/out$i" 2> "$work/err$i" &
  pids+=($!)
  port="$(server_port "$work/out$i" "$work/err$i")"
  ports+=("$port")
  prepare_players "http://127.0.0.1:$port" 32 "climber-$i" "$work/tokens$i"
done

prepare_players "http://127.0.0.1:${ports[0]}" 64 "alone" "$work/tokens-alone"

deadlocks() { psql "$(cat "$work/pg/url")" -Atc "SELECT deadlocks FROM pg_stat_database WHERE datname = current_database()"; }
requests_per_second() { grep -o 'Requests/sec: *[0-9.]*' "$1" | grep -o '[0-9.]*$'; }
before="$(deadlocks)"
export PICTORA_LEVELS_SINCE="$(date +%s)"
echo "levels by the clock: ${PICTORA_LEVELS_BY_CLOCK:-0}"
echo "one server over one PostgreSQL database: 64 connections, ${seconds}s, CPUs $cpus (wrk $wrk_cpus, database $pg_cpus)"
PICTORA_TOKENS="$work/tokens-alone" taskset -c "$wrk_cpus" wrk -t2 -c64 -d"${seconds}s" --latency \
  -s "$here/raise_levels.lua" "http://127.0.0.1:${ports[0]}" > "$work/wrk-alone"
grep -E "Latency |99%|Requests/sec|Non-2xx|Socket errors" "$work/wrk-alone"
echo "two servers over one PostgreSQL database: 2 x 32 connections, ${seconds}s, CPUs $cpus and $cpus2"
loads=()
for i in 1 2; do
  PICTORA_TOKENS="$work/tokens$i" taskset -c "$wrk_cpus" wrk -t1 -c32 -d"${seconds}s" --latency \
    -s "$here/raise_levels.lua" "http://127.0.0.1:${ports[$((i - 1))]}" > "$work/wrk$i" &
  loads+=($!)
done
wait "${loads[@]}"
for i in 1 2; do
  echo "== server $i"
  grep -E "Latency |99%|Requests/sec|Non-2xx|Socket errors" "$work/wrk$i"
done
# The servers' database sessions report their counts when they end.
for p in "${pids[@]}"; do kill "$p"; wait "$p" 2>/dev/null || true; done
pids=()
for _ in $(seq 50); do
  [ "$(psql "$(cat "$work/pg/url")" -Atc "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()")" = 0 ] && break
  sleep 0.1
done
after="$(deadlocks)"
awk -v one="$(requests_per_second "$work/wrk-alone")" -v a="$(requests_per_second "$work/wrk1")" \
  -v b="$(requests_per_second "$work/wrk2")" 'BEGIN { printf "two servers: %.0f/s, one: %.0f/s, %.2fx\n", a + b, one, (a + b) / one }'
echo "deadlocks broken by the database: $((after - before))"
