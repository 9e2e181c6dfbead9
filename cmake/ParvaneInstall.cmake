# Where the programs are installed, and how a program finds the libraries beside it.
#
# Paths are relative to the install prefix, "/" unless one is given: the program folder is
# /opt/parvane, so `cmake --install build` and the Debian package put every file in one place, and
# `cmake --install build --prefix <folder>` lays out the same tree under <folder>.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "/" CACHE PATH "Install prefix" FORCE)
endif()
set(PARVANE_PROGRAM_DIR opt/parvane)

# parvane_program(<target>): a program of the program folder. It finds the libraries of its own
# folder through a run path relative to itself, in the build tree as when installed, so the folder
# can be copied or moved anywhere.
function(parvane_program target)
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "\$ORIGIN")
  install(TARGETS ${target} RUNTIME DESTINATION ${PARVANE_PROGRAM_DIR})
endfunction()
