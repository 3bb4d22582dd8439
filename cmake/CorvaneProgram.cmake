# SPDX-License-Identifier: MIT
# How a program of the project is built and shipped, so that every program (the shell,
# Bandcheck, the remote, the radio, any that follows) gets the same treatment from one call.
#
# corvane_program(<name> <source>... [QT_LAYER])
# The program lies in bin/, in the build tree as in an installation, and ships in the tools
# package with its manual page <name>.1 from its own folder. It is built with its installed
# search path, which holds in the build tree's layout too: a build path would be padded to that
# length with empty entries, and an empty entry means the current directory. The path names
# the control's folder, where the registry finds libCorvane (built with every program, which
# creates the control by ProgID and never links it), and with QT_LAYER also <libdir>, where
# libCorvaneQt lies.
function(corvane_program name)
  cmake_parse_arguments(arg "QT_LAYER" "" "" ${ARGN})
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  set(runpath "$ORIGIN/${CORVANE_BIN_TO_COMPONENTS}")
  if(arg_QT_LAYER)
    file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    list(APPEND runpath "$ORIGIN/${bin_to_lib}")
  endif()
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${runpath}")
  add_dependencies(${name} Corvane)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(FILES ${name}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endfunction()
