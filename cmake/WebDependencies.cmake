# The browser build's libraries: those scripts/web.sh built into
# PICTORA_WEB_PREFIX, under the names the desktop's packages give them. They
# are linked by path, since emcc turns some "-l" names into its ports, which
# it would download.
set(PICTORA_WEB_PREFIX "" CACHE PATH "The libraries scripts/web.sh built (<build tree>/deps/prefix)")
if(NOT EXISTS "${PICTORA_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "PICTORA_WEB_PREFIX (${PICTORA_WEB_PREFIX}) holds no libraries: run scripts/web.sh")
endif()

function(pictora_web_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBS;INCLUDES")
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set(files "")
  foreach(lib IN LISTS arg_LIBS)
    list(APPEND files ${PICTORA_WEB_PREFIX}/lib/lib${lib}.a)
  endforeach()
  set(includes ${PICTORA_WEB_PREFIX}/include)
  foreach(dir IN LISTS arg_INCLUDES)
    list(APPEND includes ${PICTORA_WEB_PREFIX}/include/${dir})
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${files}"
                                             INTERFACE_INCLUDE_DIRECTORIES "${includes}")
endfunction()

pictora_web_library(SQLite::SQLite3 LIBS sqlite3)
pictora_web_library(nlohmann_json::nlohmann_json)
pictora_web_library(PkgConfig::SDL2 LIBS SDL2_ttf SDL2_image SDL2_mixer SDL2 harfbuzz freetype png16 jpeg z
                    INCLUDES SDL2)
# Single-threaded so far: nothing to link.
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
