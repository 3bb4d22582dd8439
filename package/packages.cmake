# SPDX-License-Identifier: MIT
# Debian packages, one per install component: `cpack -G DEB` in a build folder configured
# with the prefix the packages install to (-DCMAKE_INSTALL_PREFIX=/usr).
#   libcorvane0     runtime: libCorvane, its registration, the udev rule, the licence
#   libcorvane-dev  dev: headers, the static host libraries, the CMake and pkg-config files
#   corvane-tools   tools: bandcheck, corvane-shell, corvane-sim, corvane-remote, their manual pages
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "The Corvane developers")
set(CPACK_PACKAGE_CONTACT "The Corvane developers <corvane@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control for a satellite radio receiver on a serial port")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_COMPONENTS_ALL runtime dev tools)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# Dependencies on system libraries come from the binaries themselves (dpkg-shlibdeps); those
# between the three packages are exact, since the static host libraries and the programs
# expect the registration and library of the same build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# corvane-radio and corvane-remote link libCorvaneQt of the runtime package, which the tools
# package depends on exactly: dpkg-shlibdeps finds it in the build tree, not on the system.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(exact "(= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libcorvane${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "Corvane XMControl, the receiver control library
 The control XMControl drives a satellite radio receiver on a serial port; hosts create it
 by its ProgID Corvane.XMControl or link it. Includes a udev rule for the receiver's adapter.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libcorvane-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} ${exact}, qt6-base-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION "Corvane XMControl, development files
 Headers, the static component host libraries, the CMake package and pkg-config files for
 programs that host XMControl.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME corvane-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} ${exact}")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "Corvane XMControl, tester, shell, simulator, radio, remote and MQTT bridge
 bandcheck walks a receiver through its start-up handshake, corvane-shell drives it from a
 script with JSON output, corvane-sim simulates a receiver on a pseudo-terminal,
 corvane-radio is the desktop radio for a listener, corvane-remote serves a receiver on
 the network with a web page, and corvane-mqtt puts it on an MQTT broker for home automation.")
include(CPack)
