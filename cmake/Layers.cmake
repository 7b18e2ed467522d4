# Layering checked by the build: pictora_check_includes(<target> ALLOWS
# <folder>... SOURCES <file>...) makes <target> depend on a step that reads
# every #include "..." of the given files and fails the build when one names
# a folder of the project's own code (platform/, engine/, game/<subsystem>/,
# server/, tools/) that is not among the allowed ones. Files directly in
# game/ (game/config.h) are open to every part of the game.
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
