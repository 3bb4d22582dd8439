// SPDX-License-Identifier: MIT
// Opening, closing and receiving through a real pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "comm/mscomm.h"
#include "control/xmcontrol_internal.h"
#include "link/incoming_tap.h"
#include "tests/support/fake_line_losses.h"
#include "tests/support/port_control.h"
#include "tests/support/qt_app.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::PortControl;
using testing::PtyPeer;
using testing::spinFor;
using testing::spinUntil;

// Collects every text the OnComm handler hands to ProcessIncoming.
class Tap {
 public:
  explicit Tap(std::function<void(const std::string&)> also = {}) {
    previous_ = modIncommingProcessor::setIncomingTap([this, also](const std::string& data) {
      texts.push_back(data);
      if (also) also(data);
    });
  }
  ~Tap() { modIncommingProcessor::setIncomingTap(previous_); }
  std::string joined() const {
    std::string all;
    for (const auto& t : texts) all += t;
    return all;
  }
  std::vector<std::string> texts;

 private:
  modIncommingProcessor::IncomingTap previous_;
};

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
    int16_t off = 0;
    control.ShowSplash(off);
    control.InitializeXM(port);
    auto errors = recorder.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].params[0].i4(), number);
    EXPECT_NE(errors[0].params[1].str().find(device), std::string::npos);
    EXPECT_EQ(errors[0].params[2].str(), "InitalizeXM");
    EXPECT_EQ(gXMControl, &control);
    EXPECT_FALSE(isOpen(control, port));
    control.unadvise(&recorder);
  }
  unsetenv("CORVANE_COM6");
  EXPECT_TRUE(isOpen(holder.control, 3));
}

TEST(Connection, ARefusedPortNumberLeavesThePreviousOneToOpen) {
  PortControl live(2);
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
  Tap tap;
  PortControl live(2);
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  live.peer.write(all);
  ASSERT_TRUE(spinUntil([&] { return tap.texts.size() >= 256; }));
  spinFor(20ms);
  EXPECT_EQ(tap.texts.size(), 256u);
  for (const auto& t : tap.texts) EXPECT_EQ(t.size(), 1u);
  EXPECT_EQ(tap.joined(), all);
  EXPECT_TRUE(live.recorder.errors().empty());
}

TEST(Connection, AFailureBehindTheHandlerEndsThatByteOnly) {
  std::vector<std::function<void()>> failures = {
      [] { throw typeMismatch("bad field"); },
      [] { throw std::out_of_range("index past the end"); },
  };
  for (const auto& fail : failures) {
    Tap tap([&](const std::string& data) {
      if (data == "b") fail();
    });
    PortControl live(2);
    live.peer.write("abc");
    ASSERT_TRUE(spinUntil([&] { return tap.texts.size() == 3; }));
    auto errors = live.recorder.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].params[2].str(), "OnComm");
    EXPECT_FALSE(errors[0].params[1].str().empty());
    EXPECT_EQ(tap.joined(), "abc");
  }
}

TEST(Connection, AReceiveOverflowLeavesTheControlDeafUntilInitializeXM) {
  Tap tap;
  testing::FakeLineLosses losses;
  PortControl live(2);
  losses.dropBytes();  // the line lost bytes: the component signals it with the next ones
  live.peer.write(std::string(1500, 'z'));
  ASSERT_TRUE(spinUntil([&] { return !live.recorder.errors().empty(); }));
  spinFor(50ms);
  EXPECT_TRUE(tap.texts.empty());
  EXPECT_EQ(internals(live.control).MSComm1().rThreshold(), 0);
  live.peer.write("more");
  spinFor(50ms);
  EXPECT_TRUE(tap.texts.empty());
  ASSERT_EQ(live.recorder.errors().size(), 1u);
  EXPECT_EQ(live.recorder.errors()[0].params[0].i4(), comEvent::kRxOver);

  live.initialize();
  live.peer.write("ok");
  ASSERT_TRUE(spinUntil([&] { return tap.texts.size() >= 2; }));
  spinFor(20ms);
  EXPECT_EQ(tap.joined(), "ok");
}

TEST(Connection, AVanishedDeviceClosesThePortAndANewOneOpens) {
  Tap tap;
  PortControl live(2);
  live.peer.hangUp();
  ASSERT_TRUE(spinUntil([&] { return !isOpen(live.control, 2); }));
  auto before = testing::processCpuTime();
  spinFor(300ms);
  EXPECT_LT(testing::processCpuTime() - before, 150ms);  // a loop spinning on the dead device
  // A host that only listens is told, once, on the port's own instance.
  auto errors = live.recorder.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].params[0], Variant(int32_t{commError::kPortClosed}));
  EXPECT_EQ(errors[0].params[1].str(),
            "The device " + devicePathForPort(2) +
                " hung up or went away: the port is closed until InitializeXM");
  EXPECT_EQ(errors[0].params[2].str(), "OnComm");
  live.recorder.clear();
  std::string hex = "74 00 01";
  try {
    live.control.SendCommand(hex);
    ADD_FAILURE() << "a write on a vanished device succeeded";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), commError::kPortClosed);
  }

  PtyPeer back(2);
  live.initialize();
  EXPECT_TRUE(live.recorder.errors().empty());
  back.write("x");
  ASSERT_TRUE(spinUntil([&] { return tap.joined() == "x"; }));
}

}  // namespace
}  // namespace corvane
