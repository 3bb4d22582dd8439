// SPDX-License-Identifier: MIT
#include "shell/ports.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <system_error>

#include "comm/port_names.h"

// Gathers serial devices from three sources into one map keyed by canonical path, so that a device
// reached by several names stays one entry. The system's list goes in first, then the by-id links,
// then the port numbers. The ports must come last, because part of their candidates are read off
// the ttyS devices already in the map.
extern char** environ;

namespace corvane::shell {
namespace fs = std::filesystem;
namespace {

// One key per device however it is named.
std::string resolved(const std::string& path) {
  // With an error code, a path that does not exist gives an empty string instead of an exception,
  // and the caller skips it.
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  return ec ? std::string() : real.string();
}

// Port numbers that could name a device: those of CORVANE_COM<N> variables, and N for each
// /dev/ttyS<N-1> of the candidates.
std::set<int16_t> candidatePorts(const std::map<std::string, SerialDevice>& devices) {
  std::set<int16_t> ports;
  constexpr std::string_view prefix = "CORVANE_COM";
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    if (entry.substr(0, prefix.size()) != prefix) continue;
    // strtol stops at the first character that is no digit: "9=/dev/x" gives 9. A name without
    // digits gives 0, which the range check drops.
    const long n = std::strtol(std::string(entry.substr(prefix.size())).c_str(), nullptr, 10);
    if (n >= 1 && n <= INT16_MAX) ports.insert(static_cast<int16_t>(n));
  }
  for (const auto& [real, device] : devices)
    if (real.rfind("/dev/ttyS", 0) == 0) {
      // Ports count from 1 and ttyS from 0, so /dev/ttyS0 is tried as port 1.
      const long n = std::strtol(real.c_str() + std::strlen("/dev/ttyS"), nullptr, 10) + 1;
      if (n >= 1 && n <= INT16_MAX) ports.insert(static_cast<int16_t>(n));
    }
  return ports;
}

}  // namespace

std::vector<SerialDevice> listSerialDevices(const std::vector<KnownDevice>& known,
                                            const fs::path& byIdFolder) {
  std::map<std::string, SerialDevice> devices;
  auto add = [&](const std::string& path, const std::string& description) -> SerialDevice* {
    const std::string real = resolved(path);
    if (real.empty()) return nullptr;
    SerialDevice& d = devices[real];
    d.device = real;
    // The first description that is not empty stays; links and ports pass none.
    if (d.description.empty()) d.description = description;
    return &d;
  };
  for (const KnownDevice& k : known) add(k.path, k.description);
  std::error_code ec;
  std::vector<fs::path> links;
  for (const auto& entry : fs::directory_iterator(byIdFolder, ec)) links.push_back(entry.path());
  // A directory is read in no particular order; sorting keeps byId the same from run to run.
  std::sort(links.begin(), links.end());
  for (const fs::path& link : links)
    if (SerialDevice* d = add(link.string(), {})) d->byId.push_back(link.string());
  for (const int16_t port : candidatePorts(devices)) {
    // A variable may name a device nobody listed, a simulator's terminal for one.
    if (SerialDevice* d = add(devicePathForPort(port), {})) d->ports.push_back(port);
  }
  std::vector<SerialDevice> list;
  for (auto& [real, device] : devices) list.push_back(std::move(device));
  return list;
}

}  // namespace corvane::shell
