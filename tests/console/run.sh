#!/usr/bin/env bash
# Installs the pinned browser driver into the build tree (again only when its
# lock file changed) and runs the console's browser test in Debian's Chromium.
# Usage: run.sh WORK_DIR SERVER_BIN CONTENT_DIR [TEST_FILE (console.test.cjs)]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
server=$2
content=$3
test_file=${4:-console.test.cjs}
mkdir -p "$work/npm"
if ! cmp -s "$here/package-lock.json" "$work/npm/package-lock.json" || [ ! -d "$work/npm/node_modules/playwright-core" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/npm/"
  npm ci --no-audit --no-fund --loglevel=error --prefix "$work/npm"
fi
NODE_PATH="$work/npm/node_modules" exec node "$here/$test_file" --server "$server" --content "$content" --work "$work"
