// SPDX-License-Identifier: MIT
#pragma once
// WireTest: a gtest fixture whose control listens on a pseudo-terminal, with the receive state
// and RadioState fresh, for tests that push the receiver's bytes through the real OnComm path.
//
//   feed("5A A5 00 03 D0 01 00 19 ED ED");   // hex bytes, 'quoted texts'16 padded to 16
//   feedFrame("D0 01 00 19");                 // the same, framed here
//   live.recorder.named("respRAW");
//
// The feeds return once the control has raised respSingle for every byte written. The framing
// comes from the simulator's library, which only corvane_tests links.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "control/radio_state.h"
#include "link/incoming.h"
#include "sim/bytes_testing.h"
#include "sim/frame.h"
#include "tests/support/port_control.h"
#include "tests/support/qt_app.h"

namespace corvane::testing {

class WireTest : public ::testing::Test {
 protected:
  WireTest() {
    modIncommingProcessor::resetReceiveStateForTesting();
    modGlobalVar::RadioState = {};
  }
  ~WireTest() override {
    modIncommingProcessor::resetReceiveStateForTesting();
    modGlobalVar::RadioState = {};
  }

  void feed(std::string_view notation) { feedBytes(sim::test::bytes(notation)); }
  // The payload framed as the receiver sends it.
  void feedFrame(std::string_view payloadNotation) {
    feedBytes(sim::encodeFrame(sim::test::bytes(payloadNotation)));
  }
  void feedBytes(const std::string& bytes) {
    const size_t expected = live.recorder.named("respSingle").size() + bytes.size();
    live.peer.write(bytes);
    ASSERT_TRUE(spinUntil([&] { return live.recorder.named("respSingle").size() >= expected; },
                          std::chrono::seconds(30)))
        << "the control did not take every byte";
  }

  // Every ControlError so far as "source number".
  std::vector<std::string> reports() const {
    std::vector<std::string> out;
    for (const auto& e : live.recorder.errors())
      out.push_back(e.params[2].str() + " " + std::to_string(e.params[0].i4()));
    return out;
  }

  // The names of the events other than respSingle and ControlError, in order.
  std::vector<std::string> eventNames() const {
    std::vector<std::string> out;
    for (const auto& e : live.recorder.events)
      if (e.id != eventid::respSingle && e.id != eventid::ControlError) out.push_back(e.name);
    return out;
  }

  PortControl live;
};

}  // namespace corvane::testing
