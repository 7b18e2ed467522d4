# Run by pictora_check_includes (Layers.cmake): fails when a source includes
# a folder of the project that its target may not use. Every form counts:
# "path" from the repository root, "path" next to the source ("x.h",
# "../gameplay/x.h"), <path> of a project folder (the root is an include
# folder, so <game/gameplay/x.h> compiles too); an include through a macro
# is refused, since no one can tell from the text what it names.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" allowed "${ALLOWED}")
string(REPLACE "|" ";" sources "${SOURCES}")
# Top folders of the project; game/, tests/ and bench/ are split one level
# further (game/gameplay, tests/online).
set(layers platform engine game server tools tests bench)
set(split game tests bench)
set(failures "")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH shown ${ROOT} ${source})
  get_filename_component(source_dir ${source} DIRECTORY)
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" spec "${line}")
    if(spec MATCHES "^\"([^\"]*)\"")
      set(path "${CMAKE_MATCH_1}")
      # Next to the source first, as the compiler looks.
      if(EXISTS ${source_dir}/${path})
        get_filename_component(absolute ${source_dir}/${path} ABSOLUTE)
        file(RELATIVE_PATH path ${ROOT} ${absolute})
      endif()
    elseif(spec MATCHES "^<([^>]*)>")
      set(path "${CMAKE_MATCH_1}")
      if(NOT EXISTS ${ROOT}/${path})
        continue()  # a system or library header
      endif()
    else()
      string(APPEND failures "${shown}: includes through a macro (${spec}); include a project header by its path\n")
      continue()
    endif()
    # The folder that names a layer: "engine", "game/gameplay".
    string(REGEX MATCH "^[^/]+/" top "${path}")
    string(REGEX REPLACE "/$" "" top "${top}")
    if(NOT top IN_LIST layers)
      continue()
    endif()
    set(folder "${top}")
    if(top IN_LIST split)
      string(REGEX MATCH "^${top}/[^/]+/" folder "${path}")
      if(NOT folder)
        continue()  # game/config.h and the like
      endif()
      string(REGEX REPLACE "/$" "" folder "${folder}")
    endif()
    if(NOT folder IN_LIST allowed)
      list(JOIN allowed ", " allowedText)
      string(APPEND failures "${shown}: includes \"${path}\", but ${TARGET} may include only ${allowedText}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message("${failures}")
  message(FATAL_ERROR "${TARGET}: an include crosses the layering (see docs/architecture.md)")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
