// SPDX-License-Identifier: MIT
// The one entry point of the library: hosts create controls through it by ProgID.
#include "automation/export.h"
#include "automation/names.h"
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
