# pictora_target_defaults(<target>): warnings, warnings-as-errors in CI and
# the sanitizer flags, applied to every target of the project.
function(pictora_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(PICTORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(PICTORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# PICTORA_FUZZ (CMakeLists.txt): coverage for libFuzzer in every target,
# with the sanitizers; the fuzz programs link the fuzzer (tests/fuzz/).
if(PICTORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PICTORA_FUZZ needs clang (libFuzzer): CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
