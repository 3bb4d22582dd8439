// SPDX-License-Identifier: MIT
#include "tests/support/port_control.h"

namespace corvane::testing {

PortControl::PortControl(int16_t port, bool initialize) : peer(port) {
  // Advised before InitializeXM, so events raised during initialisation are recorded too.
  control.advise(&recorder);
  int16_t off = 0;
  control.ShowSplash(off);
  if (initialize) this->initialize();
}

PortControl::~PortControl() {
  // Members are destroyed in reverse order, recorder first, so it is detached here.
  control.unadvise(&recorder);
  control.Terminate();
}

void PortControl::initialize() {
  int16_t port = peer.port();
  control.InitializeXM(port);
}

}  // namespace corvane::testing
