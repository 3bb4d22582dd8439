// The one entry point of the library: hosts create controls through it by ProgID.
#include <strings.h>

#include "control/xmcontrol.h"

extern "C" __attribute__((visibility("default"))) corvane::Component* corvane_create_component(
    const char* progId) {
  // ProgIDs are matched without regard to case.
  if (!progId || strcasecmp(progId, "Corvane.XMControl") != 0) return nullptr;
  try {
    return new corvane::XMControl();
  } catch (...) {
    // Nothing may escape into a host that knows only this C entry point.
    return nullptr;
  }
}
