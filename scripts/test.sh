#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh             normal build in build/
#   scripts/test.sh --sanitize  address + undefined-behaviour build in build-asan/
# PICTORA_WEB_TESTS=ON adds the browser build (scripts/web.sh, from nothing
# the first time) and its test in Chromium to the normal build's tests.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTORA_WERROR=ON
  -DPICTORA_WEB_TESTS="${PICTORA_WEB_TESTS:-OFF}")
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-asan
  cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DPICTORA_WERROR=ON -DPICTORA_SANITIZE=ON -DPICTORA_BUILD_BENCH=OFF)
  # The pictures the normal build rendered from the same sources.
  if [ -d build/tools/assets/cache ]; then
    cmake_args+=(-DPICTORA_ASSETS_CACHE="$(pwd)/build/tools/assets/cache")
  fi
fi

scripts/install-deps.sh
cmake -S . -B "$build_dir" "${cmake_args[@]}"
cmake --build "$build_dir" -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --timeout 600
