// SPDX-License-Identifier: MIT
#pragma once
// The serial devices of this machine, each with its stable names and the port numbers that
// open it, so that a person can tell which adapter is the receiver's and what to set.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::shell {

struct SerialDevice {
  std::string device;             // the device itself, /dev/ttyUSB0
  std::vector<std::string> byId;  // links in the by-id folder that lead to it
  std::vector<int16_t> ports;     // port numbers that open it now (CORVANE_COM<N>, ttyS<N-1>)
  std::string description;        // what the system tells of it, if anything
};

struct KnownDevice {
  std::string path;
  std::string description;
};

// Every device of `known` (what the system lists), every one a by-id link leads to and every
// one a CORVANE_COM<N> variable names, once each, ordered by device.
std::vector<SerialDevice> listSerialDevices(const std::vector<KnownDevice>& known,
                                            const std::filesystem::path& byIdFolder);

}  // namespace corvane::shell
