#!/usr/bin/env bash
# Every load figure of pictora-server in one run, side by side with the same
# anchors, each part on the same pinned CPUs: the server on two
# (PICTORA_BENCH_CPUS, default "0,1"), wrk and pgbench on two others
# (PICTORA_BENCH_WRK_CPUS, "2,3"), PostgreSQL on two more
# (PICTORA_BENCH_PG_CPUS, "4,5"). In turn:
#
#   - a minimal Boost.Beast server (beast_anchor, a fixed small answer, as
#     many event loops as the server): the front end's anchor;
#   - pictora-server on SQLite: /healthz and the state request (run.sh);
#   - pictora-server on PostgreSQL: the state request, then pgbench sending
#     its SELECT prepared to the same cluster (run.sh);
#   - one server, then two servers over one PostgreSQL, every upload raising
#     a rating, and the deadlocks the database broke (two_servers.sh; the
#     second server on two CPUs of its own, PICTORA_BENCH_CPUS2, "6,7");
#   - ranking pages on SQLite among 1,000,000 players (ranking.sh).
#
# The load of the machine (`uptime`) is printed before each part and at the
# end, and the anchor runs again last: other work on the machine moves every
# figure.
#
#   bench/server/anchors.sh [build dir] [seconds] [seconds of the two-server parts]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=bench/server/lib.sh
. "$here/lib.sh"
build="${1:-$here/../../build}"
seconds="${2:-10}"
two_seconds="${3:-60}"
export PICTORA_BENCH_CPUS="${PICTORA_BENCH_CPUS:-0,1}"
export PICTORA_BENCH_WRK_CPUS="${PICTORA_BENCH_WRK_CPUS:-2,3}"
export PICTORA_BENCH_PG_CPUS="${PICTORA_BENCH_PG_CPUS:-4,5}"
export PICTORA_BENCH_CPUS2="${PICTORA_BENCH_CPUS2:-6,7}"
# An event loop per server core, as a deployment would run.
export PICTORA_BENCH_SERVER_FLAGS="${PICTORA_BENCH_SERVER_FLAGS---threads 2}"
server="$build/server/pictora-server"
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)"; exit 1; }

part() {
  echo
  echo "######## $1"
  echo "load: $(uptime)"
}

work="$(mktemp -d)"
anchor_pid=""
trap '[ -z "$anchor_pid" ] || kill "$anchor_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
# The Beast anchor under the load of every part (wrk, 2 threads, 64
# connections); run first and last, so that the machine's drift over the run
# shows.
run_anchor() {
  part "Boost.Beast anchor$1"
  # shellcheck disable=SC2086
  taskset -c "$PICTORA_BENCH_CPUS" "$build/bench/server/beast_anchor" $PICTORA_BENCH_SERVER_FLAGS \
    > "$work/out" 2> "$work/err" &
  anchor_pid=$!
  local port
  port="$(server_port "$work/out" "$work/err")"
  taskset -c "$PICTORA_BENCH_WRK_CPUS" wrk -t2 -c64 -d2s -s "$here/healthz.lua" "http://127.0.0.1:$port" > /dev/null
  taskset -c "$PICTORA_BENCH_WRK_CPUS" wrk -t2 -c64 -d"${seconds}s" --latency -s "$here/healthz.lua" \
    "http://127.0.0.1:$port"
  kill "$anchor_pid"
  wait "$anchor_pid" 2>/dev/null || true
  anchor_pid=""
}

run_anchor ""

part "pictora-server on SQLite"
PICTORA_BENCH_SCRIPTS="healthz get_state" "$here/run.sh" "$server" "$seconds"

part "pictora-server on PostgreSQL, and pgbench"
PICTORA_BENCH_STORAGE=postgresql PICTORA_BENCH_SCRIPTS="get_state" "$here/run.sh" "$server" "$seconds"

part "one and two servers over one PostgreSQL"
"$here/two_servers.sh" "$server" "$two_seconds"

part "ranking pages on SQLite, 1,000,000 players"
PICTORA_BENCH_RANKING=pages "$here/ranking.sh" "$build/bench/server/ranking_bench" "$server" "$seconds"

run_anchor " again"

part "end"
