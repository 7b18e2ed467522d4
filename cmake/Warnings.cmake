# pictora_target_defaults(<target>): warnings, warnings-as-errors in CI and
# the sanitizer flags, applied to every target of the project.
function(pictora_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(PICTORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Coverage for libFuzzer on everything, with the sanitizers (clang only).
option(PICTORA_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(PICTORA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(PICTORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
