#!/usr/bin/env bash
# The ranking page among 1,000,000 players on both storages (ranking_bench),
# pinned to the CPUs of PICTORA_BENCH_CPUS (default "0,1"), the PostgreSQL
# cluster (a throwaway one, scripts/pg-test-cluster.sh) on the same CPUs.
#
#   bench/server/ranking.sh [path/to/ranking_bench]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="${1:-$here/../../build/bench/server/ranking_bench}"
cpus="${PICTORA_BENCH_CPUS:-0,1}"
[ -x "$bin" ] || { echo "no ranking_bench at $bin"; exit 1; }
work="$(mktemp -d ${PICTORA_BENCH_TMP:+-p $PICTORA_BENCH_TMP})"
trap '"$here/../../scripts/pg-test-cluster.sh" stop "$work/pg" || true; rm -rf "$work"' EXIT

mkdir -p "$work/sqlite"
taskset -c "$cpus" "$bin" sqlite "$work/sqlite"
taskset -c "$cpus" "$here/../../scripts/pg-test-cluster.sh" start "$work/pg" > /dev/null
taskset -c "$cpus" "$bin" postgresql "$(cat "$work/pg/url")"
