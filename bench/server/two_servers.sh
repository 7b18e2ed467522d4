#!/usr/bin/env bash
# Two pictora-server processes over one PostgreSQL database (a throwaway
# cluster, scripts/pg-test-cluster.sh), each with 32 players of its own
# raising their level with every upload (raise_levels.lua, one wrk per
# server), and the deadlocks the database broke meanwhile.
#
#   bench/server/two_servers.sh [path/to/pictora-server] [seconds]
#
# Everything runs on the CPUs of PICTORA_BENCH_CPUS (default "0,1").
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=bench/server/lib.sh
. "$here/lib.sh"
bin="${1:-$here/../../build/server/pictora-server}"
seconds="${2:-8}"
cpus="${PICTORA_BENCH_CPUS:-0,1}"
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

taskset -c "$cpus" "$here/../../scripts/pg-test-cluster.sh" start "$work/pg" > /dev/null
url="$(cat "$work/pg/socket-url")"
head -c 24 /dev/urandom | base64 > "$work/secret"
ports=()
for i in 1 2; do
  taskset -c "$cpus" "$bin" --listen 127.0.0.1:0 --data-dir "$work/data$i" --secret-file "$work/secret" \
    --database "$url" --no-access-log "${bench_limits[@]}" > "$work/out$i" 2> "$work/err$i" &
  pids+=($!)
  port="$(server_port "$work/out$i" "$work/err$i")"
  ports+=("$port")
  prepare_players "http://127.0.0.1:$port" 32 "climber-$i" "$work/tokens$i"
done

deadlocks() { psql "$(cat "$work/pg/url")" -Atc "SELECT deadlocks FROM pg_stat_database WHERE datname = current_database()"; }
before="$(deadlocks)"
echo "two servers over one PostgreSQL database: 2 x 32 connections, ${seconds}s, CPUs $cpus"
loads=()
for i in 1 2; do
  PICTORA_TOKENS="$work/tokens$i" taskset -c "$cpus" wrk -t1 -c32 -d"${seconds}s" --latency \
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
echo "deadlocks broken by the database: $((after - before))"
