// SPDX-License-Identifier: MIT
// Opening, closing and receiving through a real pseudo-terminal.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/events.h"
#include "comm/mscomm.h"
#include "control/xmcontrol_internal.h"
#include "frame.h"
#include "tests/support/port_control.h"
#include "tests/support/qt_app.h"

namespace corvane {
namespace {

using testing::PortControl;
using testing::spinUntil;

// What ProcessIncoming was handed, call by call: each call announces its text as hex through
// respSingle before anything else can fail. A sink may also fail on a chosen byte, as a
// failure behind the OnComm handler.
class ByteSink : public EventSink {
 public:
  ByteSink() = default;
  ByteSink(std::string failOn, std::function<void()> fail)
      : failOn_(std::move(failOn)), fail_(std::move(fail)) {}
  // Other events are dropped, since one received byte may raise several and only respSingle comes
  // exactly once per call. The text is stored before the failure is raised, so the failing byte
  // still shows in `hex`.
  void onEvent(int32_t id, VariantRefs params) override {
    if (id != eventid::respSingle) return;
    hex.push_back(params[0]->str());
    if (fail_ && hex.back() == failOn_) fail_();
  }
  std::vector<std::string> hex;

 private:
  std::string failOn_;
  // Empty by default, and tested before the byte is compared, so a default sink never fails.
  std::function<void()> fail_;
};

// isCommOpen takes its argument by reference, so the by-value parameter lets callers pass
// literals. On a closed port the call also tries to set the port number; while open that attempt
// fails silently.
bool isOpen(XMControl& control, int16_t port) {
  return control.isCommOpen(port) != 0;
}

TEST(Connection, InitializeXMConfiguresAndOpensThePort) {
  PortControl live(2);
  MSComm& comm = internals(live.control).MSComm1();
  EXPECT_TRUE(live.recorder.errors().empty());
  EXPECT_EQ(gXMControl, &live.control);
  EXPECT_EQ(comm.commPort(), 2);
  EXPECT_EQ(comm.rThreshold(), 1);
  EXPECT_EQ(comm.sThreshold(), 0);
  EXPECT_EQ(comm.parityReplace(), "");
  EXPECT_EQ(comm.inBufferSize(), 1024);
  EXPECT_EQ(comm.outBufferSize(), 1024);
  EXPECT_EQ(comm.settings(), "9600,N,8,1");
  EXPECT_EQ(comm.inputLen(), 1);
  EXPECT_EQ(comm.handshaking(), 0);
  EXPECT_EQ(comm.inputMode(), 0);
  EXPECT_FALSE(comm.nullDiscard());
  EXPECT_TRUE(comm.portOpen());
  // The answer is about this control's own port, whatever number is asked.
  EXPECT_TRUE(isOpen(live.control, 2));
  // Asking with 5 tries to move the control to port 5, which is refused while port 2 is open; the
  // answer is still yes and the number stays 2.
  EXPECT_TRUE(isOpen(live.control, 5));
  EXPECT_EQ(comm.commPort(), 2);

  // Again: closed and opened anew, still one port and no report.
  live.initialize();
  EXPECT_TRUE(live.recorder.errors().empty());
  EXPECT_TRUE(isOpen(live.control, 2));
}

TEST(Connection, APortThatCannotBeOpenedIsReportedOnce) {
  PortControl holder(3);  // holds port 3 for the in-use case
  setenv("CORVANE_COM6", "/dev/corvane-no-such-tty", 1);
  for (auto [port, number, device] : {std::tuple<int16_t, int32_t, std::string>{
                                          3, commError::kPortInUse, holder.peer.devicePath()},
                                      {6, commError::kNoSuchDevice, "/dev/corvane-no-such-tty"}}) {
    SCOPED_TRACE(device);
    XMControl control;
    testing::EventRecorder recorder;
    control.advise(&recorder);
    // Turned off before InitializeXM, which would otherwise show the splash as its first step.
    int16_t off = 0;
    control.ShowSplash(off);
    control.InitializeXM(port);
    auto errors = recorder.errors();
    // InitializeXM carries on after a failed step, but here only the last one, opening the port,
    // fails.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].params[0].i4(), number);
    EXPECT_NE(errors[0].params[1].str().find(device), std::string::npos);
    EXPECT_EQ(errors[0].params[2].str(), "InitalizeXM");
    // The live instance is set before the port is touched, so a failed open does not undo it.
    EXPECT_EQ(gXMControl, &control);
    EXPECT_FALSE(isOpen(control, port));
    // The recorder is declared after the control and so destroyed first; it has to be detached
    // before that.
    control.unadvise(&recorder);
  }
  // The environment belongs to the whole process, so later tests would otherwise still see this
  // device for port 6.
  unsetenv("CORVANE_COM6");
  EXPECT_TRUE(isOpen(holder.control, 3));
}

TEST(Connection, ARefusedPortNumberLeavesThePreviousOneToOpen) {
  PortControl live(2);
  // Port 2 is already closed when the number 0 is refused; the number stays 2, and the remaining
  // steps open port 2 again.
  int16_t invalid = 0;
  live.control.InitializeXM(invalid);
  auto errors = live.recorder.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].params[0].i4(), commError::kInvalidPortNumber);
  EXPECT_EQ(errors[0].params[2].str(), "InitalizeXM");
  EXPECT_EQ(internals(live.control).MSComm1().commPort(), 2);
  EXPECT_TRUE(isOpen(live.control, 2));
}

TEST(Connection, CloseXMClosesAndClearsTheLiveInstanceQuietly) {
  PortControl live(2);
  live.control.CloseXM();
  EXPECT_EQ(gXMControl, nullptr);
  EXPECT_FALSE(isOpen(live.control, 2));
  // With the port already closed the closing step is skipped, so a second call has nothing to
  // report.
  live.control.CloseXM();
  EXPECT_TRUE(live.recorder.errors().empty());
  // The port is free for another opener now.
  XMControl next;
  int16_t port = 2;
  next.InitializeXM(port);
  EXPECT_TRUE(isOpen(next, 2));
  next.CloseXM();
}

TEST(Connection, EveryByteReachesProcessIncomingAloneAndUnchanged) {
  PortControl live(2);
  ByteSink bytes;
  live.control.advise(&bytes);
  std::string all;
  std::vector<std::string> hex;
  // Ascending values never put A5 right after 5A, so no header is seen. The third and fourth
  // bytes, 02 03, read as length 515, which needs 519 pieces, so 256 bytes complete no frame
  // either.
  for (int i = 0; i < 256; ++i) {
    all.push_back(static_cast<char>(i));
    hex.push_back(sim::toHex(std::string(1, static_cast<char>(i))));
  }
  live.peer.write(all);
  ASSERT_TRUE(spinUntil([&] { return bytes.hex.size() >= 256; }));
  // Runs what is still queued before the exact comparison, so that a surplus call would show up.
  testing::deliverPosted();
  EXPECT_EQ(bytes.hex, hex);
  EXPECT_TRUE(live.recorder.errors().empty());
  live.control.unadvise(&bytes);
}

TEST(Connection, AFailureBehindTheHandlerEndsThatByteOnly) {
  // One of the library's own failures and one standard exception: the handler has to catch both.
  const std::function<void()> failures[] = {
      [] { throw typeMismatch("bad field"); },
      [] { throw std::out_of_range("index past the end"); },
  };
  for (const auto& fail : failures) {
    PortControl live(2);
    ByteSink bytes("62", fail);  // fails on "b"
    live.control.advise(&bytes);
    live.peer.write("abc");
    // The third entry can only come if reception went on after the failure on "b".
    ASSERT_TRUE(spinUntil([&] { return bytes.hex.size() == 3; }));
    testing::deliverPosted();
    EXPECT_EQ(bytes.hex, (std::vector<std::string>{"61", "62", "63"}));
    auto errors = live.recorder.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].params[2].str(), "OnComm");
    EXPECT_FALSE(errors[0].params[1].str().empty());
    live.control.unadvise(&bytes);
  }
}

}  // namespace
}  // namespace corvane
