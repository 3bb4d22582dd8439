// SPDX-License-Identifier: MIT
#pragma once
// Which device a port number opens, for the serial component and for programs that list ports.

#include <cstdint>
#include <cstdlib>
#include <string>

namespace corvane {

// Port N is the device named by CORVANE_COM<N>, else /dev/ttyS<N-1>.
inline std::string devicePathForPort(int16_t port) {
  std::string variable = "CORVANE_COM" + std::to_string(port);
  if (const char* named = std::getenv(variable.c_str()); named && *named) return named;
  return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace corvane
