/*
 * Ties a control to its peer's port, attaching the recorder before initialisation so early events
 * are seen and detaching it before Terminate.
 */
#include "tests/support/live_control.h"

namespace corvane::testing {

LiveControl::LiveControl(int16_t port, bool initialize) : peer(port) {
  control.advise(&recorder);
  int16_t off = 0;
  control.ShowSplash(off);
  if (initialize) this->initialize();
}

LiveControl::~LiveControl() {
  control.unadvise(&recorder);
  control.Terminate();
}

void LiveControl::initialize() {
  int16_t port = peer.port();
  control.InitializeXM(port);
}

}  // namespace corvane::testing
