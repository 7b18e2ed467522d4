#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address + undefined-behaviour
# sanitizers) in build-fuzz/ and runs each for the given seconds (default
# 600) on every core but one (PICTORA_FUZZ_JOBS sets how many). The corpus grows in build-fuzz/corpus/.
#   scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(http_front_end_fuzz json_readers_fuzz)

command -v clang++ >/dev/null || { echo "clang is missing (apt-get install clang)"; exit 1; }
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DPICTORA_FUZZ=ON -DPICTORA_BUILD_ASSETS=OFF -DPICTORA_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "${targets[@]}"
jobs="${PICTORA_FUZZ_JOBS:-$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))}"
for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t"
  mkdir -p "$corpus"
  seeds="tests/fuzz/${t%_fuzz}_seeds"
  [ -d "$seeds" ] || seeds=tests/fuzz/corpus
  echo "== $t: ${seconds}s, $jobs jobs"
  (cd build-fuzz && "./tests/fuzz/$t" -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" -max_len=70000 \
    -timeout=10 -rss_limit_mb=4096 "../$corpus" "../$seeds")
done
