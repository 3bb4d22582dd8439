#pragma once
// LiveControl: an XMControl on the far side of a PtyPeer, with its events recorded and its
// splash screen off, initialised on the peer's port unless asked not to be.
//
//   LiveControl live;                     // port 2, InitializeXM(2) done
//   live.control.SendCommand(hex);
//   live.peer.read(9);
//   live.recorder.errors();

#include <cstdint>

#include "control/xmcontrol.h"
#include "tests/support/pty_peer.h"
#include "tests/support/recorder.h"

namespace corvane::testing {

struct LiveControl {
  explicit LiveControl(int16_t port = 2, bool initialize = true);
  ~LiveControl();
  LiveControl(const LiveControl&) = delete;
  LiveControl& operator=(const LiveControl&) = delete;

  // InitializeXM on the peer's port.
  void initialize();

  PtyPeer peer;
  XMControl control;
  EventRecorder recorder;
};

}  // namespace corvane::testing
