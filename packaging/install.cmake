# Writes the polkit action at install time, naming the helper where this
# installation puts it (the prefix given to "cmake --install" included):
# pkexec finds the action by the helper's exact path, and the program names
# its helper by the real path of its own folder, so the path written is made
# the same way: absolute (a relative prefix counts from the folder the
# installation runs in), without "//", "." or ".." parts or a trailing "/",
# and with the links on the way resolved when the installation is the real
# one (no DESTDIR staging).
set(TARVOLIN_HELPER_PATH "${CMAKE_INSTALL_PREFIX}/${TARVOLIN_LIBEXECDIR}/tarvolin/tarvolin-helper")
if(IS_ABSOLUTE "${TARVOLIN_LIBEXECDIR}")
  set(TARVOLIN_HELPER_PATH "${TARVOLIN_LIBEXECDIR}/tarvolin/tarvolin-helper")
endif()
cmake_path(ABSOLUTE_PATH TARVOLIN_HELPER_PATH NORMALIZE)
cmake_path(GET TARVOLIN_HELPER_PATH PARENT_PATH helper_dir)
if("$ENV{DESTDIR}" STREQUAL "" AND IS_DIRECTORY "${helper_dir}")
  file(REAL_PATH "${helper_dir}" helper_dir)
  set(TARVOLIN_HELPER_PATH "${helper_dir}/tarvolin-helper")
endif()
configure_file("${TARVOLIN_POLICY_IN}" "${TARVOLIN_POLICY_OUT}" @ONLY)
