// SPDX-License-Identifier: MIT
#pragma once
// PortControl: an XMControl on the far side of a PtyPeer, with its events recorded and its
// splash screen off, initialised on the peer's port unless asked not to be.
//
//   PortControl live;                     // port 2, InitializeXM(2) done
//   live.control.SendCommand(hex);
//   live.peer.read(9);
//   live.recorder.errors();

#include <cstdint>

#include "control/xmcontrol.h"
#include "tests/support/pty_peer.h"
#include "tests/support/recorder.h"

namespace corvane::testing {

struct PortControl {
  explicit PortControl(int16_t port = 2, bool initialize = true);
  ~PortControl();
  PortControl(const PortControl&) = delete;
  PortControl& operator=(const PortControl&) = delete;

  // InitializeXM on the peer's port.
  void initialize();

  PtyPeer peer;
  XMControl control;
  EventRecorder recorder;
};

}  // namespace corvane::testing
