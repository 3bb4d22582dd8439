// SPDX-License-Identifier: MIT
#pragma once
// Which device a port number opens, for the serial component and for programs that list ports.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace corvane {

namespace detail {
// One table per thread and per library: the control's is the one in libCorvane, which hosts
// reach through its entry point corvane_map_port.
inline thread_local std::map<int16_t, std::string> tMappedPorts;
}  // namespace detail

// Maps a port to a device for the calling thread only; an empty path drops the mapping. A
// host that runs one control per thread names each control's device this way, in-process:
// the environment is shared by every thread, and changing it while others read it is unsafe.
inline void mapPortOnThisThread(int16_t port, const std::string& device) {
  if (device.empty())
    detail::tMappedPorts.erase(port);
  else
    detail::tMappedPorts[port] = device;
}

// Port N is the device mapped to it on the calling thread, else the one named by
// CORVANE_COM<N>, else /dev/ttyS<N-1>.
inline std::string devicePathForPort(int16_t port) {
  if (auto mapped = detail::tMappedPorts.find(port); mapped != detail::tMappedPorts.end())
    return mapped->second;
  std::string variable = "CORVANE_COM" + std::to_string(port);
  if (const char* named = std::getenv(variable.c_str()); named && *named) return named;
  return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace corvane
