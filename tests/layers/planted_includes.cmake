# Plants one include at a time into game/core/planted.cpp of a small tree
# and runs the layer check on it as the build does (the target may include
# platform, engine and game/core). Prints each answer; fails when one is
# not the expected one.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
foreach(f game/core/other.h game/gameplay/level.h game/config.h engine/ui/label.h server/service.h)
  file(WRITE ${WORK}/${f} "#pragma once\n")
endforeach()

# include line | expected answer (accepted or a piece of the refusal)
set(cases
  "#include \"game/core/other.h\"|accepted"
  "#include \"other.h\"|accepted"
  "#include \"game/config.h\"|accepted"
  "#include <vector>|accepted"
  "#include <engine/ui/label.h>|accepted"
  "#include \"game/gameplay/level.h\"|includes \"game/gameplay/level.h\""
  "#include <game/gameplay/level.h>|includes \"game/gameplay/level.h\""
  "#include \"../gameplay/level.h\"|includes \"game/gameplay/level.h\""
  "  #  include \"../../server/service.h\"|includes \"server/service.h\""
  "#include PICTORA_LEVEL_HEADER|includes through a macro (PICTORA_LEVEL_HEADER)")
set(wrong 0)
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 line)
  list(GET parts 1 expected)
  file(WRITE ${WORK}/game/core/planted.cpp "${line}\nint planted = 0;\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DTARGET=pictora_game_core "-DALLOWED=platform|engine|game/core"
            -DSOURCES=${WORK}/game/core/planted.cpp -DROOT=${WORK} -P ${SCRIPT}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(code EQUAL 0)
    set(answer accepted)
  else()
    string(REGEX MATCH "game/core/planted.cpp: [^\n]*" answer "${err}")
  endif()
  message("${line}  ->  ${answer}")
  string(FIND "${answer}" "${expected}" at)
  if(at EQUAL -1 OR (expected STREQUAL "accepted" AND NOT code EQUAL 0))
    message("    expected: ${expected}")
    math(EXPR wrong "${wrong} + 1")
  endif()
endforeach()
if(wrong GREATER 0)
  message(FATAL_ERROR "${wrong} planted include(s) got the wrong answer")
endif()
