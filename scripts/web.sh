#!/usr/bin/env bash
# Builds the libraries of the browser build with Debian's emscripten, from
# Debian's source packages at the versions the desktop build links, into
# <build tree>/deps (once per build tree; a library already built is kept).
# Nothing is fetched at build time: emscripten's own ports download from the
# internet, so they are never used.
#
#   scripts/web.sh [BUILD_DIR]     (default build-web)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(realpath -m "${1:-build-web}")
deps="$build/deps"
src="$deps/src"
prefix="$deps/prefix"
jobs="${PICTORA_JOBS:-5}"
mkdir -p "$src" "$prefix"

# The desktop's packages name the versions to build.
"$root/scripts/install-deps.sh"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Debian's emscripten, the tools to unpack and generate sources, and the
# browser the tests drive.
need=()
for p in emscripten dpkg-dev tcl chromium; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
# Source entries beside the binary ones the machine has, same archives.
srclist=/etc/apt/sources.list.d/pictora-deb-src.sources
if [ ! -f "$srclist" ]; then
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$srclist" >/dev/null
  fresh_lists=1
fi
if [ ${#need[@]} -gt 0 ] || [ -n "${fresh_lists:-}" ]; then
  $SUDO apt-get update -qq
fi
if [ ${#need[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
emcc --version | head -1
# emcc's optimizer runs on node with Debian's acorn, which a node from
# another source does not look for.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

# The upstream part of a Debian version: no epoch, no Debian revision.
upstream() { local v="${1#*:}"; echo "${v%-*}"; }

# Unpacks source package $1 at the version of the installed binary package $2
# (the desktop's), or at the newest Debian revision of the same upstream
# version when the archive has moved on. Prints the source folder.
fetch_source() {
  local pkg="$1" bin="$2" have want dir
  have=$(dpkg-query -W -f='${Version}' "$bin")
  want=$(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -u |
    while read -r v; do [ "$(upstream "$v")" = "$(upstream "$have")" ] && echo "$v"; done | sort -V | tail -1)
  if [ -z "$want" ]; then
    echo "web.sh: no source of $pkg at $(upstream "$have") (the desktop's $bin $have)" >&2
    return 1
  fi
  dir="$src/$pkg-$(upstream "$want")"
  if [ ! -d "$dir" ]; then
    (cd "$src" && apt-get source -qq "$pkg=$want" >/dev/null 2>&1) || {
      echo "web.sh: apt-get source $pkg=$want failed" >&2
      return 1
    }
    local got
    got=$(find "$src" -maxdepth 1 -type d -name "$pkg-$(upstream "$want" | sed 's/+dfsg.*//; s/\.dfsg.*//')*" | head -1)
    [ "$got" = "$dir" ] || mv "$got" "$dir"
  fi
  echo "$dir"
}

# Stops the script when fetch_source found nothing (its failure inside an
# argument would not).
have_source() { [ -n "$2" ] && [ -d "$2" ] || { echo "web.sh: no source folder for $1" >&2; exit 1; }; }

# Builds with CMake once: $1 name, $2 source folder, then CMake options.
cmake_lib() {
  local name="$1" dir="$2"
  shift 2
  have_source "$name" "$dir"
  [ -f "$deps/$name.done" ] && return 0
  echo "== $name"
  rm -rf "$deps/build-$name"
  emcmake cmake -S "$dir" -B "$deps/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POLICY_DEFAULT_CMP0074=NEW "$@" >"$deps/$name.log" 2>&1 &&
    cmake --build "$deps/build-$name" -j "$jobs" >>"$deps/$name.log" 2>&1 &&
    cmake --install "$deps/build-$name" >>"$deps/$name.log" 2>&1 || {
    tail -30 "$deps/$name.log" >&2
    echo "web.sh: $name failed to build; its log: $deps/$name.log" >&2
    return 1
  }
  touch "$deps/$name.done"
}

# Builds with configure and make once, in a copy of the sources: $1 name,
# $2 source folder, $3 make target, then configure options.
configure_lib() {
  local name="$1" dir="$2" target="$3"
  shift 3
  have_source "$name" "$dir"
  [ -f "$deps/$name.done" ] && return 0
  echo "== $name"
  rm -rf "$deps/build-$name"
  cp -a "$dir" "$deps/build-$name"
  (cd "$deps/build-$name" && emconfigure ./configure --prefix="$prefix" "$@" &&
    emmake make -j "$jobs" $target) >"$deps/$name.log" 2>&1 || {
    tail -30 "$deps/$name.log" >&2
    echo "web.sh: $name failed to build; its log: $deps/$name.log" >&2
    return 1
  }
  touch "$deps/$name.done"
}

# Static libraries only, found in the prefix (pkg-config too).
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:$prefix/share/pkgconfig"
export PKG_CONFIG_PATH=""

# Debian's zlib lacks the files its CMake build lists for Windows.
configure_lib zlib "$(fetch_source zlib zlib1g-dev)" install --static
cmake_lib libpng "$(fetch_source libpng1.6 libpng-dev)" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
cmake_lib libjpeg "$(fetch_source libjpeg-turbo libjpeg62-turbo-dev)" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF \
  -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF \
  -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4
cmake_lib freetype "$(fetch_source freetype libfreetype-dev)" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON -DZLIB_ROOT="$prefix"
cmake_lib harfbuzz "$(fetch_source harfbuzz libharfbuzz-dev)" -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GLIB=OFF \
  -DHB_HAVE_ICU=OFF -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF
cmake_lib sdl2 "$(fetch_source libsdl2 libsdl2-dev)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF
cmake_lib sdl2_ttf "$(fetch_source libsdl2-ttf libsdl2-ttf-dev)" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=ON \
  -DSDL2TTF_SAMPLES=OFF -DSDL2_DIR="$prefix/lib/cmake/SDL2"
cmake_lib sdl2_image "$(fetch_source libsdl2-image libsdl2-image-dev)" -DSDL2IMAGE_VENDORED=OFF \
  -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
  -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=ON -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF \
  -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_BMP=ON -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF \
  -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF \
  -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF -DSDL2_DIR="$prefix/lib/cmake/SDL2"
cmake_lib sdl2_mixer "$(fetch_source libsdl2-mixer libsdl2-mixer-dev)" -DSDL2MIXER_VENDORED=OFF \
  -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
  -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON \
  -DSDL2_DIR="$prefix/lib/cmake/SDL2"

# SQLite: Debian's source holds no amalgamation; it is made with the host's
# tools (tclsh) and compiled alone. No threads in the browser build.
sqlite_src=$(fetch_source sqlite3 libsqlite3-dev)
have_source sqlite "$sqlite_src"
if [ ! -f "$deps/sqlite.done" ]; then
  echo "== sqlite"
  rm -rf "$deps/build-sqlite" && mkdir -p "$deps/build-sqlite"
  (cd "$deps/build-sqlite" && "$sqlite_src/configure" --disable-tcl >/dev/null && make sqlite3.c >/dev/null &&
    emcc -O2 -c sqlite3.c -o sqlite3.o -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0 &&
    emar rcs "$prefix/lib/libsqlite3.a" sqlite3.o && cp sqlite3.h sqlite3ext.h "$prefix/include/") \
    >"$deps/sqlite.log" 2>&1 || {
    tail -30 "$deps/sqlite.log" >&2
    echo "web.sh: sqlite failed to build; its log: $deps/sqlite.log" >&2
    exit 1
  }
  touch "$deps/sqlite.done"
fi

# Linked by path: emcc turns some "-l" names (-lSDL2_mixer) into its ports,
# which it would fetch.
web_libs=()
for l in SDL2_ttf SDL2_image SDL2_mixer SDL2 harfbuzz freetype png16 jpeg z sqlite3; do
  web_libs+=("$prefix/lib/lib$l.a")
done

# The check that every library links and runs in a browser: a page at
# <build tree>/play/ for pictora-server --web-dir (tests/web drives it).
play="$build/play"
mkdir -p "$play"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
echo "== library check"
emcc -O2 "$root/tools/web/library_check.c" -o "$play/library_check.js" \
  -I"$prefix/include" -I"$prefix/include/SDL2" "${web_libs[@]}" \
  -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1 \
  --preload-file "$font@/check/font.ttf"
"$root/tools/web/write_page.sh" "$play" library_check "Pictora Quest: library check"
echo "web.sh: $play ready ($(du -sh "$play" | cut -f1))"

# The game's code for the browser: its libraries (platform, engine, game),
# with the desktop's warnings as errors. Not linked into a program yet.
mkdir -p "$prefix/include"
[ -d "$prefix/include/nlohmann" ] || cp -r /usr/include/nlohmann "$prefix/include/"
echo "== game libraries"
emcmake cmake -S "$root" -B "$build/game" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPICTORA_WERROR=ON \
  -DPICTORA_BUILD_TESTS=OFF -DPICTORA_BUILD_BENCH=OFF -DPICTORA_BUILD_ASSETS=OFF \
  -DPICTORA_WEB_PREFIX="$prefix" >"$build/game.log" 2>&1 &&
  cmake --build "$build/game" -j "$jobs" >>"$build/game.log" 2>&1 || {
  grep -m 20 -A 3 "error" "$build/game.log" >&2
  echo "web.sh: the game's libraries failed to build; the log: $build/game.log" >&2
  exit 1
}
echo "web.sh: the game's libraries built in $build/game"
