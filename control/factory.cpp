// SPDX-License-Identifier: MIT
// The entry points of the library: hosts create controls through it by ProgID, and may name
// the device of a port for the thread that runs a control.
#include <algorithm>
#include <cstring>
#include <string>

#include "automation/export.h"
#include "automation/names.h"
#include "comm/port_names.h"
#include "control/xmcontrol.h"

extern "C" CORVANE_EXPORT corvane::Component* corvane_create_component(const char* progId) {
  if (!progId || !corvane::sameName(progId, "Corvane.XMControl")) return nullptr;
  try {
    return new corvane::XMControl();
  } catch (...) {
    // Nothing may escape into a host that knows only this C entry point.
    return nullptr;
  }
}

extern "C" CORVANE_EXPORT void corvane_map_port(int16_t port, const char* device) {
  try {
    corvane::mapPortOnThisThread(port, device ? device : "");
  } catch (...) {
  }
}

extern "C" CORVANE_EXPORT size_t corvane_port_device(int16_t port, char* out, size_t size) {
  try {
    const std::string path = corvane::devicePathForPort(port);
    if (out && size > 0) {
      const size_t n = std::min(path.size(), size - 1);
      std::memcpy(out, path.data(), n);
      out[n] = '\0';
    }
    return path.size();
  } catch (...) {
    return 0;
  }
}
