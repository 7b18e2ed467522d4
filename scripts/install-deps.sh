#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Safe to run again: apt skips what is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git curl
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev libx11-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libsqlite3-dev sqlite3
  libicu-dev libcpp-httplib-dev libboost1.81-dev
  libpq-dev postgresql libsodium-dev
  libturbojpeg0-dev libpng-dev  # pictures uploaded in the console
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core
  # the fallback faces for players' names: emoji, CJK and other scripts
  fonts-noto-color-emoji fonts-noto-core fonts-noto-cjk
  nodejs npm
  chromium  # the console's browser test, driven by the pinned playwright-core
  wrk xvfb tzdata
  clang-format
  libnotify-dev dbus
  # packaging: cpack -G DEB, the desktop files' and the unit's validators
  dpkg-dev file desktop-file-utils appstream systemd
)

missing=()
for p in "${PACKAGES[@]}"; do
  # nodejs from another source may ship npm itself; count npm present then.
  if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
