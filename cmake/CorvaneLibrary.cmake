# SPDX-License-Identifier: MIT
# How a shared library of the project is built and shipped, so that every library (the
# control, the Qt layer, any that follows) gets the same treatment by joining one list.
#
# Symbols are hidden unless a public header marks them CORVANE_EXPORT (automation/export.h):
# a host sees the API and nothing of the inside, and the inside can change without breaking
# it. Every library on the list is checked by the exported-symbols test.

function(corvane_hide_internals target)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# A shared library shows only what exports.map lets through: nothing of the static libraries
# it links (the value model and the component host, which a host links itself), and no
# template of the standard library, so that its symbols file lists its API and nothing else.
set(CORVANE_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/exports.map)
function(corvane_limit_exports target)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL
                                        -Wl,--version-script=${CORVANE_EXPORTS_MAP})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CORVANE_EXPORTS_MAP})
endfunction()

# corvane_shared_library(<target> [DESTINATION <dir under the prefix>])
# Installs the library (runtime package; its development link in the dev package) into the
# CMake package's export set, and puts it on the list of libraries whose symbols are checked.
function(corvane_shared_library target)
  cmake_parse_arguments(arg "" "DESTINATION" "" ${ARGN})
  if(NOT arg_DESTINATION)
    set(arg_DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
  corvane_hide_internals(${target})
  corvane_limit_exports(${target})
  set_property(GLOBAL APPEND PROPERTY CORVANE_SHARED_LIBRARIES ${target})
  install(TARGETS ${target} EXPORT CorvaneTargets
    LIBRARY DESTINATION ${arg_DESTINATION} COMPONENT runtime NAMELINK_COMPONENT dev)
endfunction()

# Static libraries hosts link (the component host and its value model): dev package only.
function(corvane_static_library target)
  install(TARGETS ${target} EXPORT CorvaneTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
endfunction()
