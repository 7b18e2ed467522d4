# Layering checked by the build: pictora_check_includes(<target> ALLOWS
# <folder>... SOURCES <file>...) makes <target> depend on a step that reads
# every #include of the given files and fails the build when one names a
# folder of the project's own code (platform/, engine/, game/<subsystem>/,
# server/, tools/, tests/<suite>/, bench/<suite>/) that is not among the
# allowed ones, in whatever form it is written (check_includes.cmake).
# Files directly in game/ (game/config.h) are open to every part of the game.
# pictora_check_folder_targets(<dir> ALLOWS <folder>...) checks every target
# defined in <dir> and every header beside them.
set(PICTORA_LAYER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)

function(pictora_check_includes target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ALLOWS;SOURCES")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes-checked)
  string(REPLACE ";" "|" allowed "${arg_ALLOWS}")
  string(REPLACE ";" "|" sources "${arg_SOURCES}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DTARGET=${target} "-DALLOWED=${allowed}" "-DSOURCES=${sources}"
            -DROOT=${PROJECT_SOURCE_DIR} -DSTAMP=${stamp} -P ${PICTORA_LAYER_SCRIPT}
    DEPENDS ${arg_SOURCES} ${PICTORA_LAYER_SCRIPT}
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

function(pictora_check_folder_targets dir)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ALLOWS")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${dir}/*.h)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "EXECUTABLE|LIBRARY" OR type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(target_dir ${target} SOURCE_DIR)
    get_target_property(listed ${target} SOURCES)
    set(sources "")
    foreach(file IN LISTS listed)
      get_filename_component(file ${file} ABSOLUTE BASE_DIR ${target_dir})
      if(file MATCHES "\\.(cpp|h)$" AND EXISTS ${file})
        list(APPEND sources ${file})
      endif()
    endforeach()
    list(APPEND sources ${headers})
    list(REMOVE_DUPLICATES sources)
    pictora_check_includes(${target} ALLOWS ${arg_ALLOWS} SOURCES ${sources})
  endforeach()
endfunction()

# What the test and benchmark suites (tests/<name>, bench/<name>) may
# include: the code they exercise and the support of the suites they build on.
function(pictora_suite_allows name out)
  file(GLOB game_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/game/*)
  set(game "")
  foreach(d IN LISTS game_dirs)
    if(IS_DIRECTORY ${d})
      file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${d})
      list(APPEND game ${folder})
    endif()
  endforeach()
  set(client platform engine ${game})
  if(name STREQUAL "platform")
    set(allowed platform tests/platform)
  elseif(name STREQUAL "engine")
    set(allowed engine platform tests/engine)
  elseif(name STREQUAL "game" OR name STREQUAL "app")
    set(allowed ${client} tests/game tests/platform)
  elseif(name STREQUAL "online")
    set(allowed ${client} server tests/online tests/game tests/platform)
  elseif(name STREQUAL "server")
    set(allowed server tests/server)
  elseif(name STREQUAL "fuzz")
    set(allowed ${client} server)
  else()
    set(allowed "")
  endif()
  list(APPEND allowed tests/${name} bench/${name})
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()
