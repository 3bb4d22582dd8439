// SPDX-License-Identifier: MIT
// The serial component and the control's OnComm handler over a real pseudo-terminal: the input
// is a sequence of operations (the far end sends, the line loses bytes, properties change, the
// host reads, writes, closes and opens, the event loop turns). No sequence may crash, spin or
// leak, and the port's answers stay consistent.
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>

#include "automation/failure.h"
#include "comm/mscomm.h"
#include "fuzz/fuzz_support.h"
#include "link/incoming.h"
#include "tests/support/fake_line_losses.h"
#include "tests/support/pty_peer.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::ensureEventLoop();
  static testing::PtyPeer* peer = new testing::PtyPeer(8);
  static testing::FakeLineLosses* losses = new testing::FakeLineLosses;
  XMControl& control = fuzzing::liveControl();
  MSComm& comm = internals(control).MSComm1();
  modIncommingProcessor::resetReceiveStateForTesting();
  int16_t port = peer->port();
  control.InitializeXM(port);

  fuzzing::Input in(data, size);
  const int fd = peer->masterFd();
  while (!in.empty()) {
    const uint8_t op = in.byte();
    const int16_t small = static_cast<int16_t>(in.byte() % 40);
    try {
      switch (op % 16) {
        case 0:
        case 1: {
          const std::string bytes = in.text(200);
          (void)::write(fd, bytes.data(), bytes.size());
          break;
        }
        case 2:
          losses->dropBytes();
          break;
        case 3:
          losses->overrun();
          break;
        case 4:
          comm.setRThreshold(small);
          break;
        case 5:
          comm.setInputLen(small);
          break;
        case 6:
          (void)comm.input();
          break;
        case 7:
          comm.output(in.text(255));
          break;
        case 8:
          comm.setPortOpen(!comm.portOpen());
          break;
        case 9:
          comm.setInBufferSize(static_cast<int16_t>(small * 8));
          break;
        case 10:
          comm.setNullDiscard(small & 1);
          break;
        case 11:
          comm.setSettings(in.text(16));
          break;
        case 12:
          comm.setSThreshold(small);
          break;
        case 13:
          comm.setOutBufferSize(static_cast<int16_t>(small * 8));
          break;
        case 14:
          control.InitializeXM(port);
          break;
        default:
          for (int n = small % 8; n >= 0; --n) QCoreApplication::processEvents();
          break;
      }
    } catch (const Failure&) {
      // Refusals are the component's answers; they must simply not break it.
    }
    if (comm.portOpen() && comm.commPort() != port) std::abort();
    fuzzing::drainFarEnd(fd);
  }
  for (int n = 0; n < 4; ++n) QCoreApplication::processEvents();
  fuzzing::drainFarEnd(fd);
  return 0;
}
