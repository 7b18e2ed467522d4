# Shared steps of the packaging tests: sourced by install_and_play.sh and
# debs.sh.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Keeps the tools' temporary files (dpkg-deb, systemd-analyze) in the work
# folder $1 too, so that nothing is written outside the build tree.
keep_temporary_files_in() {
  mkdir -p "$1/tmp"
  export TMPDIR="$1/tmp"
}

# Every path in $1 (a file list) must be there.
expect_files() {
  local list=$1 path
  shift
  for path in "$@"; do grep -qxF "$path" "$list" || fail "missing $path"; done
}

# No path in $1 may match the pattern $2.
expect_no_files() {
  local list=$1 pattern=$2
  if grep -E "$pattern" "$list"; then fail "unexpected files matching $pattern"; fi
}

# The package of every library the executable $2 links must be among the
# dependencies $1 (a Depends field).
expect_depends_cover() {
  local depends=$1 exe=$2 multiarch lib pkg
  [ -n "$depends" ] || fail "no dependencies declared for $exe"
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  for lib in $(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    pkg=$(dpkg -S "*/$multiarch/$lib" 2>/dev/null | grep -v '^diversion' | head -n 1 | cut -d: -f1 || true)
    [ -n "$pkg" ] || fail "no installed package holds $lib (linked by $exe)"
    echo "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//' | grep -qxF "$pkg" ||
      fail "$exe links $lib of $pkg, which the dependencies lack: $depends"
  done
}

# The desktop entry and the AppStream metadata under the prefix $1 pass
# their validators, and the names they give match the files installed.
expect_desktop_files_valid() {
  local prefix=$1 n
  desktop-file-validate "$prefix/share/applications/pictora-quest.desktop" || fail "desktop entry"
  appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/com.pictora.quest.metainfo.xml" || fail "metainfo"
  grep -qx 'Icon=pictora-quest' "$prefix/share/applications/pictora-quest.desktop" || fail "desktop entry icon"
  grep -q '<launchable type="desktop-id">pictora-quest.desktop</launchable>' \
    "$prefix/share/metainfo/com.pictora.quest.metainfo.xml" || fail "metainfo launchable"
  for n in 16 22 24 32 48 64 128 256 512; do
    file "$prefix/share/icons/hicolor/${n}x$n/apps/pictora-quest.png" | grep -q "PNG image data, $n x $n," ||
      fail "icon ${n}x$n"
  done
}

# The content folder $1 holds each picture once: later names of a picture
# are links to it, and every link leads to a file of the folder.
expect_content_stored_once() {
  local content=$1 broken twice
  broken=$(find "$content" -xtype l)
  [ -z "$broken" ] || fail "broken links in the content: $broken"
  if find "$content" -type l -exec readlink -f {} + | grep -v "^$(readlink -f "$content")/"; then
    fail "links out of the content folder"
  fi
  twice=$(find "$content" -type f -exec sha256sum {} + | sort | uniq -w64 -D)
  [ -z "$twice" ] || fail "pictures stored twice: $twice"
  [ "$(find "$content" -type l | wc -l)" -gt 0 ] || fail "no shared pictures in the content"
}

# systemd-analyze verify passes on the unit file $1 without a word.
expect_unit_valid() {
  local out
  out=$(systemd-analyze verify "$1" 2>&1) || fail "systemd-analyze verify $1: $out"
  [ -z "$out" ] || fail "systemd-analyze verify $1 warns: $out"
}

# Starts $1/bin/pictora-server on a free loopback port with the content
# under $1, runs $1/bin/pictora headless against it from an empty folder as
# a player with an empty home folder, and checks that the lobby shows:
# $2/lobby.png is its last frame.
play_against_server() {
  local prefix=$1 work=$2 port="" _
  rm -rf "$work"
  mkdir -p "$work/server" "$work/home" "$work/run"
  "$prefix/bin/pictora-server" --listen 127.0.0.1:0 --data-dir "$work/server" \
    --content-dir "$prefix/share/pictora-server/content" --no-access-log >"$work/server.out" 2>&1 &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 1 200); do
    port=$(sed -n 's/.*listening on [^ ]*:\([0-9][0-9]*\) .*/\1/p' "$work/server.out")
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || fail "the server stopped: $(cat "$work/server.out")"
    sleep 0.05
  done
  [ -n "$port" ] || fail "the server did not start: $(cat "$work/server.out")"
  curl -fsS "http://127.0.0.1:$port/healthz" >/dev/null || fail "the server does not answer"
  # A picture of level 101 comes from the installed content folder.
  curl -fsS "http://127.0.0.1:$port/pictures/en/image_101_0.jpg" -o "$work/picture.jpg" ||
    fail "the server serves no pictures of its content"
  cmp -s "$work/picture.jpg" "$prefix/share/pictora-server/content/images/en/image_101_0.jpg" ||
    fail "the server's picture differs from the installed content"

  # The splash of a fresh install ends after 8 s and opens the first lesson;
  # back leads to the lobby.
  printf '%s\n' 'wait 12' 'key back' 'wait 1' 'expect-active Canvas/Lobby' \
    'expect-inactive Canvas/PanelGamePlay' >"$work/lobby.txt"
  (cd "$work/run" && env -i PATH=/usr/bin:/bin HOME="$work/home" \
    ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} \
    "$prefix/bin/pictora" --headless --mute --frames 900 --backend-url "http://127.0.0.1:$port" \
    --script "$work/lobby.txt" --screenshot "$work/lobby.png") >"$work/game.out" 2>&1 ||
    fail "the game: $(cat "$work/game.out")"
  if grep -E "no built resources|cannot be read" "$work/game.out"; then fail "the game found no resources"; fi
  file "$work/lobby.png" | grep -q "PNG image data, 540 x 960" || fail "no screenshot"
  # The player's progress is kept in their own data folder, and the game
  # signed in at the installed server as this device.
  local data="$work/home/.local/share/pictora-quest"
  [ -s "$data/prefs.sqlite" ] || fail "no preference store in the home folder"
  [ "$(sqlite3 "$data/prefs.sqlite" "SELECT value FROM prefs WHERE key = 'ExpiresIn'")" = 900 ] ||
    fail "the game holds no backend token"
  [ "$(sqlite3 "$work/server/pictora.db" "SELECT udid FROM players")" = "$(cat "$data/device_id")" ] ||
    fail "the server holds no player for this device"

  kill "$server_pid"
  wait "$server_pid" || true
  trap - EXIT
}
