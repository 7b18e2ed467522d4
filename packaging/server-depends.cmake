# Read by cpack (CPACK_PROJECT_CONFIG_FILE): the server package's Depends,
# from dpkg-shlibdeps on the server executable, the tool CPack's own step
# would run. That step first runs `file` on every packaged file to find the
# executables, minutes for the server's thousands of pictures.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(_dir "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/server-depends")
  file(MAKE_DIRECTORY "${_dir}/debian")
  file(WRITE "${_dir}/debian/control" "")
  execute_process(
    COMMAND dpkg-shlibdeps -O "${PICTORA_SERVER_EXE}"
    WORKING_DIRECTORY "${_dir}"
    RESULT_VARIABLE _result
    OUTPUT_VARIABLE _output
    ERROR_VARIABLE _errors)
  if(NOT _result EQUAL 0 OR NOT _output MATCHES "^shlibs:Depends=")
    message(FATAL_ERROR "dpkg-shlibdeps on ${PICTORA_SERVER_EXE} failed: ${_errors}")
  endif()
  string(REGEX REPLACE "^shlibs:Depends=" "" _depends "${_output}")
  string(STRIP "${_depends}" CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS)
endif()
