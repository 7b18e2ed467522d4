#!/usr/bin/env bash
# Makes the README's screenshots again from the current build: the scene
# tests that draw those screens headless at 540 x 960 save them into
# build/screenshots, and the chosen ones are copied into docs/screenshots.
#   scripts/screenshots.sh            build/ (configured if missing)
#   BUILD_DIR=other scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${BUILD_DIR:-build}"
[ -f "$build_dir/build.ninja" ] || cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j "$(nproc)" --target game_tests

# README name  <-  test that draws it : the picture the test saves
shots=(
  "lobby.png           SceneTest.LobbyWindowsAndAlertLookRight                               lobby.png"
  "level.png           GameplayTest.FreshInstallPlaysBothLessonsAndTheFirstLevel             gameplay_level.png"
  "win.png             GameplayTest.FreshInstallPlaysBothLessonsAndTheFirstLevel             gameplay_win.png"
  "rewarded-video.png  RewardedVideoTest.AWatchedVideoPaysTenCoinsAndTheNextOneLoadsAfterTheClose rewarded-video.png"
  "achievements.png    AchievementsWindowTest.EachRowShowsItsStage                           achievements_en.png"
)

filter=""
for shot in "${shots[@]}"; do
  read -r _ test _ <<<"$shot"
  filter="${filter:+$filter:}$test"
done
rm -rf "$build_dir/screenshots"
"$build_dir/tests/game/game_tests" --gtest_filter="$filter" --gtest_brief=1

mkdir -p docs/screenshots
for shot in "${shots[@]}"; do
  read -r name _ saved <<<"$shot"
  cp "$build_dir/screenshots/$saved" "docs/screenshots/$name"
  echo "docs/screenshots/$name"
done
