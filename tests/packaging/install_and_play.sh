#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the files land in their
# standard places, the service unit verifies, and a copy of the prefix moved
# elsewhere plays: the installed game against the installed server.
#   install_and_play.sh BUILD_DIR WORK_DIR
source "$(dirname "$0")/lib.sh"
build=$1 work=$2
rm -rf "$work"
keep_temporary_files_in "$work"

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"
(cd "$work/prefix" && find . ! -type d | sed 's|^\./||' | sort) >"$work/files.txt"
expect_files "$work/files.txt" bin/pictora bin/pictora-server share/pictora-quest/manifest.json \
  share/pictora-server/content/WordsLocalization.csv share/applications/pictora-quest.desktop \
  share/metainfo/com.pictora.quest.metainfo.xml lib/systemd/system/pictora-server.service \
  share/doc/pictora-quest/CREDITS.md share/doc/pictora-server/CREDITS.md
expect_desktop_files_valid "$work/prefix"
expect_content_stored_once "$work/prefix/share/pictora-server/content"
unit="$work/prefix/lib/systemd/system/pictora-server.service"
grep -qF "ExecStart=$work/prefix/bin/pictora-server --data-dir /var/lib/pictora-server --content-dir $work/prefix/share/pictora-server/content " "$unit" ||
  fail "the unit does not run the installed server: $(grep ExecStart "$unit")"
expect_unit_valid "$unit"

# Out of reach of the build tree and of the place it was installed to.
mv "$work/prefix" "$work/moved"
play_against_server "$work/moved" "$work/play"
echo "installed game played against the installed server: $work/play/lobby.png"
