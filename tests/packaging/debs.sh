#!/usr/bin/env bash
# The two Debian packages, built once by `debs.sh build` (a CTest fixture)
# and checked by the other steps:
#   debs.sh build  BUILD_DIR WORK_DIR   cpack -G DEB, then unpack both
#   debs.sh game   BUILD_DIR WORK_DIR   pictora-quest: files, dependencies, desktop files
#   debs.sh server BUILD_DIR WORK_DIR   pictora-server: files, dependencies, unit, scripts
#   debs.sh play   BUILD_DIR WORK_DIR   the unpacked game against the unpacked server
source "$(dirname "$0")/lib.sh"
step=$1 build=$2 work=$3
game_deb="$work/out/pictora-quest.deb"
server_deb="$work/out/pictora-server.deb"
[ "$step" != build ] || rm -rf "$work"
keep_temporary_files_in "$work"

case $step in
build)
  mkdir -p "$work/out"
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
  version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
  arch=$(dpkg --print-architecture)
  mv "$work/cpack/pictora-quest_${version}_$arch.deb" "$game_deb" || fail "no game package: $(ls "$work/cpack")"
  mv "$work/cpack/pictora-server_${version}_$arch.deb" "$server_deb" || fail "no server package: $(ls "$work/cpack")"
  for pkg in pictora-quest pictora-server; do
    dpkg-deb -x "$work/out/$pkg.deb" "$work/$pkg"
    dpkg-deb -e "$work/out/$pkg.deb" "$work/$pkg-control"
    dpkg-deb -x "$work/out/$pkg.deb" "$work/both"
    dpkg-deb -c "$work/out/$pkg.deb" | awk '{print $6}' | sed 's|^\./||; /\/$/d; /^$/d' | sort >"$work/$pkg.files"
  done
  rm -rf "$work/cpack"
  ;;
game)
  root="$work/pictora-quest"
  [ "$(dpkg-deb -f "$game_deb" Package)" = pictora-quest ] || fail "package name"
  [ "$(dpkg-deb -f "$game_deb" Section)" = games ] || fail "section"
  files=("usr/bin/pictora" "usr/share/pictora-quest/manifest.json" "usr/share/pictora-quest/fonts/DejaVuSans.ttf"
    "usr/share/applications/pictora-quest.desktop" "usr/share/metainfo/com.pictora.quest.metainfo.xml"
    "usr/share/doc/pictora-quest/CREDITS.md" "usr/share/doc/pictora-quest/licences/fonts-dejavu.txt")
  for n in 16 22 24 32 48 64 128 256 512; do files+=("usr/share/icons/hicolor/${n}x$n/apps/pictora-quest.png"); done
  expect_files "$work/pictora-quest.files" "${files[@]}"
  expect_no_files "$work/pictora-quest.files" '^(usr/bin/pictora-server|usr/share/pictora-server/|lib/|usr/lib/|etc/)|^[^u]'
  # Every resource the manifest names is in the package.
  for f in $(sed -n 's/^ *"[^"]*": *"\([^"]*\)",\{0,1\}$/\1/p' "$root/usr/share/pictora-quest/manifest.json" | sort -u); do
    [ -f "$root/usr/share/pictora-quest/$f" ] || fail "the manifest names $f, which the package lacks"
  done
  expect_depends_cover "$(dpkg-deb -f "$game_deb" Depends)" "$root/usr/bin/pictora"
  for p in fonts-noto-color-emoji fonts-noto-core fonts-noto-cjk; do
    dpkg-deb -f "$game_deb" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | grep -qxF "$p" ||
      fail "the game's fallback fonts need $p among its dependencies"
  done
  expect_desktop_files_valid "$root/usr"
  ;;
server)
  root="$work/pictora-server"
  [ "$(dpkg-deb -f "$server_deb" Package)" = pictora-server ] || fail "package name"
  expect_files "$work/pictora-server.files" usr/bin/pictora-server usr/share/pictora-server/content/WordsLocalization.csv \
    usr/share/pictora-server/content/languages.csv usr/share/pictora-server/content/images/en/image_101_0.jpg \
    usr/lib/systemd/system/pictora-server.service usr/share/doc/pictora-server/CREDITS.md \
    usr/share/doc/pictora-server/chart.js/chart.umd.min.js usr/share/doc/pictora-server/chart.js/LICENSE.md \
    usr/share/doc/pictora-server/chart.js/kurkle-color-LICENSE.md
  # Installed disabled: no enablement link, and no script enables or starts it.
  expect_no_files "$work/pictora-server.files" '^(usr/bin/pictora$|usr/share/pictora-quest/|etc/)|\.wants/|^[^u]'
  for s in postinst prerm postrm; do
    [ -x "$work/pictora-server-control/$s" ] || fail "no $s"
    sh -n "$work/pictora-server-control/$s" || fail "$s does not parse"
  done
  if grep -nE 'systemctl +(enable|start)|deb-systemd-helper +enable' "$work/pictora-server-control/postinst"; then
    fail "postinst enables or starts the service"
  fi
  expect_content_stored_once "$root/usr/share/pictora-server/content"
  depends=$(dpkg-deb -f "$server_deb" Depends)
  expect_depends_cover "$depends" "$root/usr/bin/pictora-server"
  if echo "$depends" | grep -q libsdl2; then fail "the server depends on SDL: $depends"; fi

  unit="$root/usr/lib/systemd/system/pictora-server.service"
  for line in 'ExecStart=/usr/bin/pictora-server --data-dir /var/lib/pictora-server --content-dir /usr/share/pictora-server/content $PICTORA_SERVER_OPTIONS' \
    'DynamicUser=yes' 'StateDirectory=pictora-server'; do
    grep -qxF "$line" "$unit" || fail "the unit lacks: $line"
  done
  # The unit as it would run from the unpacked tree.
  sed "s|=/usr/|=$root/usr/|; s| /usr/share/| $root/usr/share/|" "$unit" >"$work/pictora-server.service"
  expect_unit_valid "$work/pictora-server.service"
  ;;
play)
  play_against_server "$work/both/usr" "$work/play"
  echo "unpacked game played against the unpacked server: $work/play/lobby.png"
  ;;
*) fail "unknown step $step" ;;
esac
