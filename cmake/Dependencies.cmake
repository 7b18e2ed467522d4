# Every library comes from Debian's packages (scripts/install-deps.sh); the
# browser build's from scripts/web.sh.
if(EMSCRIPTEN)
  include(${CMAKE_CURRENT_LIST_DIR}/WebDependencies.cmake)
  return()
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_ttf SDL2_image SDL2_mixer)
# The desktop's scale on X11 (Xft.dpi), which SDL does not read.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(LIBNOTIFY REQUIRED IMPORTED_TARGET libnotify)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)  # Argon2id for console passwords
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)  # pictures uploaded in the console
find_package(OpenSSL REQUIRED)
# gzip of the browser build the server serves.
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)  # PNG pictures uploaded in the console
# Beast and Asio; 1.81 is the first of Debian's Boost packages whose Asio builds as C++20.
find_package(Boost 1.81 REQUIRED CONFIG COMPONENTS headers)
if(PICTORA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(PICTORA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
