#!/usr/bin/env bash
# Installs what is missing, builds the game, starts the reference backend
# on loopback and opens the game pointed at it. Extra arguments go to the
# game (for example --headless --frames 600 --screenshot shot.png).
#
# --web builds the browser build (scripts/web.sh) instead, serves it at
# /play/ from the same server and prints its address; Ctrl-C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."

web=""
if [ "${1:-}" = "--web" ]; then
  web=1
  shift
fi

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target pictora pictora-server
if [ -n "$web" ]; then scripts/web.sh build-web; fi

data_home="${XDG_DATA_HOME:-$HOME/.local/share}/pictora-quest"
mkdir -p "$data_home/server"
port="${PICTORA_PORT:-8765}"

build/server/pictora-server --listen "127.0.0.1:$port" --data-dir "$data_home/server" \
  --content-dir build/content --public-url "http://127.0.0.1:$port" --no-access-log \
  ${web:+--web-dir build-web/play} &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT

for _ in $(seq 1 50); do
  curl -fs "http://127.0.0.1:$port/healthz" >/dev/null 2>&1 && break
  sleep 0.1
done

if [ -n "$web" ]; then
  echo "The browser build: http://127.0.0.1:$port/play/ (Ctrl-C stops the server)"
  wait "$server"
  exit
fi

build/game/pictora --data-dir "$data_home" --backend-url "http://127.0.0.1:$port" "$@"
