# Run at install time (install(SCRIPT)): copies the backend's content folder
# PICTORA_CONTENT_DIR to share/pictora-server/content with each picture
# stored once. Every language names a shared picture after its own level
# number, so one picture has up to thirteen names; the build tree hard-links
# them, the installed folder makes every later name a relative symbolic link
# to the first (a tenth of the size, in a package too).
set(_to "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/pictora-server/content")
message(STATUS "Installing: ${_to}")
file(GLOB_RECURSE _files RELATIVE "${PICTORA_CONTENT_DIR}" "${PICTORA_CONTENT_DIR}/*")
list(SORT _files)
foreach(_file IN LISTS _files)
  file(SHA256 "${PICTORA_CONTENT_DIR}/${_file}" _hash)
  get_filename_component(_dir "${_to}/${_file}" DIRECTORY)
  # A link left by an earlier install must not be written through.
  file(REMOVE "${_to}/${_file}")
  if(DEFINED _first_${_hash})
    file(RELATIVE_PATH _target "${_dir}" "${_to}/${_first_${_hash}}")
    file(MAKE_DIRECTORY "${_dir}")
    file(CREATE_LINK "${_target}" "${_to}/${_file}" SYMBOLIC)
  else()
    set(_first_${_hash} "${_file}")
    file(COPY "${PICTORA_CONTENT_DIR}/${_file}" DESTINATION "${_dir}"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_to}/${_file}")
endforeach()
