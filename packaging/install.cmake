# Writes the polkit action at install time, naming the helper where this
# installation puts it (the prefix given to "cmake --install" included):
# pkexec finds the action by the helper's exact path.
set(TARVOLIN_HELPER_PATH "${CMAKE_INSTALL_PREFIX}/${TARVOLIN_LIBEXECDIR}/tarvolin/tarvolin-helper")
if(IS_ABSOLUTE "${TARVOLIN_LIBEXECDIR}")
  set(TARVOLIN_HELPER_PATH "${TARVOLIN_LIBEXECDIR}/tarvolin/tarvolin-helper")
endif()
configure_file("${TARVOLIN_POLICY_IN}" "${TARVOLIN_POLICY_OUT}" @ONLY)
