// SPDX-License-Identifier: MIT
// What the four sending members put on the wire, seen from the far end of a pseudo-terminal.
#include <gtest/gtest.h>

#include <functional>

#include "automation/failure.h"
#include "comm/mscomm.h"
#include "control/xmcontrol.h"
#include "tests/support/port_control.h"

namespace corvane {
namespace {

using testing::PortControl;
using Member = void (XMControl::*)(std::string&);

// Builds the string byte by byte, so a 0x00 is kept where a plain literal would end.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// The length 00 03 counts only 74 00 01, not the header, the length field itself or the ED ED
// tail.
const std::string kFramed7400 = bytes({0x5A, 0xA5, 0x00, 0x03, 0x74, 0x00, 0x01, 0xED, 0xED});

// The wire text is expected twice: at the far end of the port and in the Sending event.
struct SendCase {
  const char* name;
  Member member;
  std::string argument;
  std::string wire;
};

// SendRawCommand takes the bytes themselves, the other members hex text. An empty command still
// makes a whole frame, with length 0.
std::vector<SendCase> sendCases() {
  return {
      {"SendCommand", &XMControl::SendCommand, "74 00 01", kFramed7400},
      {"SendCommand spaces, lower case", &XMControl::SendCommand, " 74  0d ",
       bytes({0x5A, 0xA5, 0x00, 0x02, 0x74, 0x0D, 0xED, 0xED})},
      {"SendCommand empty", &XMControl::SendCommand, "",
       bytes({0x5A, 0xA5, 0x00, 0x00, 0xED, 0xED})},
      {"WithHeadAndTail", &XMControl::SendRawCommandWithHeadAndTailAsHex, "74 00 01", kFramed7400},
      {"WithOutHeadAndTail", &XMControl::SendRawCommandWithOutHeadAndTailAsHex, "74 00 01",
       bytes({0x74, 0x00, 0x01})},
      {"SendRawCommand", &XMControl::SendRawCommand, bytes({'A', 0x00, 0xFF}),
       bytes({'A', 0x00, 0xFF})},
  };
}

TEST(Sending, WritesExactlyTheAnnouncedBytes) {
  PortControl live(2);
  // Copied for each round, because the members take a non-const reference and SendRawCommand
  // writes to it.
  for (SendCase c : sendCases()) {
    SCOPED_TRACE(c.name);
    live.recorder.clear();
    (live.control.*c.member)(c.argument);
    EXPECT_EQ(live.peer.read(c.wire.size()), c.wire);
    auto sending = live.recorder.named("Sending");
    // One event even for the member that passes its text on to SendCommand.
    ASSERT_EQ(sending.size(), 1u);
    EXPECT_EQ(sending[0].params[0].str(), c.wire);
  }
  EXPECT_TRUE(live.recorder.errors().empty());
}

TEST(Sending, AHandlerThatReplacesTheBytesChangesWhatIsWritten) {
  PortControl live(2);
  // The handler gets a pointer to the Variant that the sender reads back after the event, so
  // assigning through it changes the output.
  live.recorder.handler = [](int32_t id, std::span<Variant* const> params) {
    if (id == eventid::Sending) *params[0] = Variant(std::string("\x01\x02", 2));
  };
  for (SendCase c : sendCases()) {
    SCOPED_TRACE(c.name);
    std::string argument = c.argument;
    (live.control.*c.member)(argument);
    EXPECT_EQ(live.peer.read(2), "\x01\x02");
    // Only SendRawCommand announces the caller's own text.
    EXPECT_EQ(argument, c.member == &XMControl::SendRawCommand ? "\x01\x02" : c.argument);
  }
}

TEST(Sending, AWriteOnAClosedPortFailsTheCallWithoutAReport) {
  PortControl live(2);
  live.control.CloseXM();
  for (SendCase c : sendCases()) {
    SCOPED_TRACE(c.name);
    live.recorder.clear();
    try {
      (live.control.*c.member)(c.argument);
      ADD_FAILURE() << "wrote on a closed port";
    } catch (const Failure& f) {
      EXPECT_EQ(f.number(), commError::kPortClosed);
    }
    // The bytes are announced before the write is tried, so the event is raised although the write
    // fails.
    EXPECT_EQ(live.recorder.named("Sending").size(), 1u);
    EXPECT_TRUE(live.recorder.errors().empty());
  }
  // Waits a moment, so that a byte written by mistake has time to arrive.
  EXPECT_EQ(live.peer.readFor(std::chrono::milliseconds(20)), "");
}

}  // namespace
}  // namespace corvane
