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
mkdir -p "$src" "$prefix/lib" "$prefix/include"
# The paths go into generated command lines and ninja files unquoted.
case "$root$build" in
*[[:space:]\$\'\":]*)
  echo "web.sh: the source and build folders' paths must hold no spaces, quotes, \$ or :" >&2
  exit 1
  ;;
esac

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

# Runs the build of library $1 (the command $2...) once per build tree, in
# <deps>/build-$1, its output in <deps>/$1.log: a failure shows the log's
# end, success leaves <deps>/$1.done and tells how long it took.
once() {
  local name="$1"
  shift
  [ -f "$deps/$name.done" ] && return 0
  echo "== $name"
  local started=$SECONDS
  rm -rf "$deps/build-$name"
  "$@" >"$deps/$name.log" 2>&1 || {
    tail -30 "$deps/$name.log" >&2
    echo "web.sh: $name failed to build; its log: $deps/$name.log" >&2
    return 1
  }
  touch "$deps/$name.done"
  echo "   $name: $((SECONDS - started)) s"
}

# Builds with CMake: $1 name, $2 source folder, then CMake options.
cmake_lib() {
  have_source "$1" "$2"
  once "$1" cmake_steps "$@"
}
cmake_steps() {
  local out="$deps/build-$1"
  cmake_configure "$@" && cmake --build "$out" -j "$jobs" && cmake --install "$out"
}
# Configures library $1 from source folder $2 in <deps>/build-$1, with the
# CMake options that follow.
cmake_configure() {
  local out="$deps/build-$1" dir="$2"
  shift 2
  emcmake cmake -S "$dir" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$release_flags" -DCMAKE_CXX_FLAGS_RELEASE="$release_flags" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POLICY_DEFAULT_CMP0074=NEW "$@"
}

# Builds with configure and make, in a copy of the sources: $1 name, $2
# source folder, $3 make target, then configure options.
configure_lib() {
  have_source "$1" "$2"
  once "$1" configure_steps "$@"
}
configure_steps() {
  local out="$deps/build-$1" dir="$2" target="$3"
  shift 3
  cp -a "$dir" "$out"
  (cd "$out" && emconfigure ./configure --prefix="$prefix" "$@" && emmake make -j "$jobs" "$target")
}

# Builds a static library straight from its sources, with no configure
# step, whose checks cost minutes under emcc (each a compile and a link):
# $1 name, $2 source folder, $3 compile flags, then the sources relative to
# the folder. The objects build $jobs at a time through a generated ninja
# file.
sources_lib() {
  have_source "$1" "$2"
  once "$1" sources_steps "$@"
}
sources_steps() {
  local name="$1" dir="$2" flags="$3" out="$deps/build-$1" objects=() f o
  shift 3
  mkdir -p "$out"
  {
    echo "rule cc"
    echo "  command = emcc $flags -c \$in -o \$out"
    echo "rule ar"
    echo "  command = rm -f \$out && emar rcs \$out \$in"
    for f in "$@"; do
      o="obj/${f//\//_}.o"
      objects+=("$o")
      echo "build $o: cc $dir/$f"
    done
    echo "build $prefix/lib/lib$name.a: ar ${objects[*]}"
  } >"$out/build.ninja"
  ninja -C "$out" -j "$jobs"
}

# -O2, emscripten's usual level for release builds (CMake's Release takes
# -O3, which compiles longer).
release_flags="-O2 -DNDEBUG"

# Static libraries only, found in the prefix (pkg-config too).
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:$prefix/share/pkgconfig"
export PKG_CONFIG_PATH=""

# The sources first, one download after the other; the builds below then
# run in three lines at once (SQLite and libjpeg-turbo; SDL2; zlib, libpng,
# FreeType and HarfBuzz), since much of each build (configure steps,
# HarfBuzz's and SQLite's single large files) keeps one core busy only.
zlib_src=$(fetch_source zlib zlib1g-dev)
png_src=$(fetch_source libpng1.6 libpng-dev)
jpeg_src=$(fetch_source libjpeg-turbo libjpeg62-turbo-dev)
freetype_src=$(fetch_source freetype libfreetype-dev)
harfbuzz_src=$(fetch_source harfbuzz libharfbuzz-dev)
sdl_src=$(fetch_source libsdl2 libsdl2-dev)
ttf_src=$(fetch_source libsdl2-ttf libsdl2-ttf-dev)
image_src=$(fetch_source libsdl2-image libsdl2-image-dev)
mixer_src=$(fetch_source libsdl2-mixer libsdl2-mixer-dev)
sqlite_src=$(fetch_source sqlite3 libsqlite3-dev)
for lib in libjpeg:"$jpeg_src" sdl2:"$sdl_src" sdl2_ttf:"$ttf_src" sdl2_image:"$image_src" \
  sdl2_mixer:"$mixer_src" sqlite:"$sqlite_src"; do
  have_source "${lib%%:*}" "${lib#*:}"
done
echo "   sources ready after $SECONDS s"

# SQLite: Debian's source holds no amalgamation; it is made with the host's
# tools (tclsh) and compiled alone. No threads in the browser build.
sqlite_steps() (
  mkdir -p "$deps/build-sqlite" && cd "$deps/build-sqlite" &&
    "$sqlite_src/configure" --disable-tcl && make sqlite3.c &&
    emcc $release_flags -c sqlite3.c -o sqlite3.o -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
      -DSQLITE_DQS=0 &&
    emar rcs "$prefix/lib/libsqlite3.a" sqlite3.o && cp sqlite3.h sqlite3ext.h "$prefix/include/"
)
# libjpeg-turbo links its command-line tools whatever the options, most of
# its build time under emcc: only the library is built and put in place.
jpeg_steps() {
  local out="$deps/build-libjpeg"
  cmake_configure libjpeg "$jpeg_src" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF \
    -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4 &&
    cmake --build "$out" -j "$jobs" --target jpeg-static &&
    cp "$out/libjpeg.a" "$prefix/lib/" &&
    cp "$out/jconfig.h" "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" "$prefix/include/"
}
# The second line: SQLite, then libjpeg-turbo (neither needs another
# library).
{ once sqlite sqlite_steps && once libjpeg jpeg_steps; } &
sqlite_jpeg_job=$!

# SDL2 and its three companions straight from their sources: SDL's own
# configuration header for emscripten (include/SDL_config_emscripten.h, no
# threads) chooses its drivers, defines choose the companions' formats. The
# sources are those of SDL's CMake build for emscripten, less the drivers
# that header leaves out.
sdl_sources=()
for d in . atomic audio audio/disk audio/dummy audio/emscripten cpuinfo dynapi events file filesystem/emscripten \
  haptic haptic/dummy hidapi joystick joystick/emscripten joystick/virtual libm loadso/dlopen locale \
  locale/emscripten misc misc/emscripten power power/emscripten render render/opengles2 render/software sensor \
  sensor/dummy stdlib thread thread/generic timer timer/unix video video/emscripten video/yuv2rgb; do
  for f in "$sdl_src/src/$d"/*.c; do sdl_sources+=("${f#"$sdl_src/"}"); done
done
mkdir -p "$prefix/include/SDL2"
cp "$sdl_src"/include/*.h "$ttf_src/SDL_ttf.h" "$image_src/SDL_image.h" "$mixer_src/include/SDL_mixer.h" \
  "$prefix/include/SDL2/"
sources_lib SDL2 "$sdl_src" "$release_flags -fno-strict-aliasing -fvisibility=hidden -I$sdl_src/include \
  -idirafter $sdl_src/src/video/khronos" "${sdl_sources[@]}" &
sdl_job=$!

# Debian's zlib lacks the files its CMake build lists for Windows.
configure_lib zlib "$zlib_src" install --static
cmake_lib libpng "$png_src" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
cmake_lib freetype "$freetype_src" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON -DZLIB_ROOT="$prefix"
cmake_lib harfbuzz "$harfbuzz_src" -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GLIB=OFF \
  -DHB_HAVE_ICU=OFF -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF
wait "$sdl_job"
wait "$sqlite_jpeg_job"

sdl_flags="$release_flags -fvisibility=hidden -I$prefix/include -I$prefix/include/SDL2"
sources_lib SDL2_ttf "$ttf_src" "$sdl_flags -DTTF_USE_HARFBUZZ=1 -I$prefix/include/freetype2 \
  -I$prefix/include/harfbuzz" SDL_ttf.c
# Every IMG_*.c: those of the formats left out define their functions as
# failing.
sources_lib SDL2_image "$image_src" "$sdl_flags -DLOAD_BMP -DLOAD_JPG -DLOAD_PNG -DSDL_IMAGE_SAVE_JPG=1 \
  -DSDL_IMAGE_SAVE_PNG=1" $(cd "$image_src" && echo IMG*.c)
# WAV, the only format the game's sounds use.
sources_lib SDL2_mixer "$mixer_src" "$sdl_flags -DMUSIC_WAV -I$mixer_src/src -I$mixer_src/src/codecs" \
  $(cd "$mixer_src" && echo src/*.c src/codecs/*.c)

# Linked by path: emcc turns some "-l" names (-lSDL2_mixer) into its ports,
# which it would fetch.
web_libs=()
for l in SDL2_ttf SDL2_image SDL2_mixer SDL2 harfbuzz freetype png16 jpeg z sqlite3; do
  web_libs+=("$prefix/lib/lib$l.a")
done

# The check that every library links and runs in a browser: a page at
# <build tree>/library-check/ for pictora-server --web-dir (tests/web drives it).
play="$build/library-check"
mkdir -p "$play"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
echo "== library check"
emcc -O2 "$root/tools/web/library_check.c" -o "$play/library_check.js" \
  -I"$prefix/include" -I"$prefix/include/SDL2" "${web_libs[@]}" \
  -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1 \
  --preload-file "$font@/check/font.ttf"
"$root/tools/web/write_page.sh" "$play" library_check "Pictora Quest: library check"
echo "web.sh: $play ready ($(du -sh "$play" | cut -f1))"

# The game for the browser (platform, engine, game and the program), with
# the desktop's warnings as errors, carrying the resources a desktop build
# made (PICTORA_WEB_ASSETS, default build/assets): the page at
# <build tree>/play/ that pictora-server --web-dir serves at /play/.
assets=$(realpath -m "${PICTORA_WEB_ASSETS:-$root/build/assets}")
if [ ! -f "$assets/manifest.json" ]; then
  echo "web.sh: no built resources in $assets: build the desktop first (or set PICTORA_WEB_ASSETS)" >&2
  exit 1
fi
# The first download carries what the first minutes need; the rest of the
# pictures come in a second package once the game runs.
node "$root/tools/web/split_assets.mjs" "$assets" "$build/assets-first" "$build/assets-later"
mkdir -p "$prefix/include"
[ -d "$prefix/include/nlohmann" ] || cp -r /usr/include/nlohmann "$prefix/include/"
echo "== game"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
emcmake cmake -S "$root" -B "$build/game" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPICTORA_WERROR=ON \
  -DPICTORA_BUILD_TESTS=OFF -DPICTORA_BUILD_BENCH=OFF -DPICTORA_BUILD_ASSETS=OFF "${launcher[@]}" \
  -DPICTORA_WEB_PREFIX="$prefix" -DPICTORA_WEB_ASSETS="$build/assets-first" >"$build/game.log" 2>&1 &&
  cmake --build "$build/game" -j "$jobs" >>"$build/game.log" 2>&1 || {
  grep -m 20 -A 3 "error" "$build/game.log" >&2
  echo "web.sh: the game failed to build; the log: $build/game.log" >&2
  exit 1
}
game_page="$build/play"
rm -rf "$game_page" && mkdir -p "$game_page"
cp "$build/game/game/pictora.js" "$build/game/game/pictora.wasm" "$build/game/game/pictora.data" "$game_page/"
python3 /usr/share/emscripten/tools/file_packager.py "$game_page/pictora-later.data" \
  --preload "$build/assets-later@/assets" --js-output="$game_page/pictora-later.js" >"$build/later.log" 2>&1 || {
  cat "$build/later.log" >&2
  echo "web.sh: packing the later pictures failed" >&2
  exit 1
}
"$root/tools/web/write_page.sh" "$game_page" pictora "Pictora Quest" pictora-later
echo "web.sh: $game_page ready ($(du -sh "$game_page" | cut -f1))"
