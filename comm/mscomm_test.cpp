// SPDX-License-Identifier: MIT
// The serial component through a real pseudo-terminal.
#include "comm/mscomm.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "automation/failure.h"
#include "tests/support/fake_line_losses.h"
#include "tests/support/pty_peer.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::deliverPosted;
using testing::PtyPeer;
using testing::spinUntil;

// Runs a statement that must fail; gives its failure.
template <class F>
Failure failureOf(F&& statement) {
  try {
    statement();
  } catch (const Failure& f) {
    return f;
  }
  ADD_FAILURE() << "did not fail";
  return Failure(0, "");
}

class MSCommOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    comm->setCommPort(peer.port());
    comm->setOnComm([this] {
      events.push_back(comm->commEvent());
      if (comm->commEvent() == comEvent::kReceive && reads) received += comm->input();
    });
  }
  void open() {
    comm->setRThreshold(1);
    comm->setInputLen(1);
    comm->setPortOpen(true);
  }

  PtyPeer peer{4};
  std::unique_ptr<MSComm> comm = createMSComm();
  std::vector<int16_t> events;
  std::string received;
  bool reads = true;
};

TEST_F(MSCommOnPty, OneNotificationPerCharacterWithOtherEventsBetween) {
  open();
  std::vector<std::string> order;
  comm->setOnComm([&] {
    std::string c = comm->input();
    order.push_back(c);
    // Something else the loop has to do: it must run before the buffer is drained.
    if (order.size() == 1)
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [&] { order.push_back("other"); }, Qt::QueuedConnection);
  });
  // More characters than one turn of the loop delivers.
  const std::string sent = "abcdefghijklmnopqrstuvwxyz0123456789";
  peer.write(sent);
  ASSERT_TRUE(spinUntil([&] { return order.size() == sent.size() + 1; }));
  EXPECT_EQ(order.front(), "a");
  EXPECT_EQ(order.back(), "9");
  EXPECT_NE(std::find(order.begin(), order.end() - 1, "other"), order.end() - 1);
}

TEST_F(MSCommOnPty, NothingIsSignalledWhileRThresholdIsZeroOrNothingWaits) {
  comm->setRThreshold(0);
  comm->setPortOpen(true);
  peer.write("xyz");
  // Once the component has taken the bytes, any notification about them is already posted.
  ASSERT_TRUE(spinUntil([&] { return peer.waitingAtPort() == 0; }));
  deliverPosted();
  EXPECT_TRUE(events.empty());
  comm->setInputLen(0);
  EXPECT_EQ(comm->input(), "xyz");  // kept for whoever asks

  // A handler that never reads is not signalled again and again for the same characters.
  reads = false;
  comm->setRThreshold(1);
  peer.write("q");
  ASSERT_TRUE(spinUntil([&] { return !events.empty(); }));
  deliverPosted();
  EXPECT_EQ(events, std::vector<int16_t>{comEvent::kReceive});
}

TEST_F(MSCommOnPty, MoreThanTheBufferHoldsWaitsInTheKernelAndNothingIsLost) {
  comm->setInBufferSize(16);
  comm->setRThreshold(0);
  comm->setPortOpen(true);
  std::string sent;
  for (int i = 0; i < 400; ++i) sent.push_back(static_cast<char>('a' + i % 26));
  peer.write(sent);
  comm->setRThreshold(1);
  ASSERT_TRUE(spinUntil([&] { return received.size() == sent.size(); }));
  EXPECT_EQ(received, sent);
  EXPECT_EQ(std::count(events.begin(), events.end(), comEvent::kRxOver), 0);
}

// Only the driver's loss counts mean bytes were lost: each rise is signalled once, with the
// next bytes read, and those bytes are kept.
TEST_F(MSCommOnPty, BytesTheLineLostAreSignalledOnceEach) {
  testing::FakeLineLosses losses;
  open();
  peer.write("a");
  ASSERT_TRUE(spinUntil([&] { return received == "a"; }));
  losses.dropBytes(3);
  peer.write("b");
  ASSERT_TRUE(spinUntil([&] { return received == "ab"; }));
  peer.write("c");
  ASSERT_TRUE(spinUntil([&] { return received == "abc"; }));
  losses.overrun();
  peer.write("d");
  ASSERT_TRUE(spinUntil([&] { return received == "abcd"; }));
  deliverPosted();
  EXPECT_EQ(events,
            (std::vector<int16_t>{comEvent::kReceive, comEvent::kRxOver, comEvent::kReceive,
                                  comEvent::kReceive, comEvent::kOverrun, comEvent::kReceive}));
}

TEST_F(MSCommOnPty, NullDiscardDropsZeroBytes) {
  comm->setNullDiscard(true);
  open();
  peer.write(std::string("a\0b\0", 4));
  ASSERT_TRUE(spinUntil([&] { return peer.waitingAtPort() == 0 && received.size() >= 2; }));
  deliverPosted();
  EXPECT_EQ(received, "ab");
}

TEST_F(MSCommOnPty, OutputWritesEveryByteValue) {
  open();
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  comm->output(all);
  EXPECT_EQ(peer.read(256), all);
}

// Bytes of a numbered run, so that a lost, doubled or reordered piece shows.
std::string numbered(size_t from, size_t count) {
  std::string out;
  for (size_t i = from; i < from + count; ++i) out.push_back(static_cast<char>(i * 7 % 251));
  return out;
}

// A far end that never reads: the device's queue fills, the component's own takes the rest,
// the host is told once it holds more than OutBufferSize, and the port stays open.
TEST_F(MSCommOnPty, AFullDeviceQueueIsNoHangUpAndEveryByteArrivesInOrder) {
  comm->setOutBufferSize(1024);
  open();
  constexpr size_t kCommand = 256, kCommands = 400;  // 100 KiB, far more than the device holds
  for (size_t i = 0; i < kCommands; ++i) {
    comm->output(numbered(i * kCommand, kCommand));
    ASSERT_TRUE(comm->portOpen()) << "after command " << i;
  }
  ASSERT_TRUE(spinUntil([&] { return !events.empty(); }));
  deliverPosted();
  EXPECT_EQ(events, std::vector<int16_t>{comEvent::kTxFull});
  EXPECT_EQ(peer.read(kCommand * kCommands, 30s), numbered(0, kCommand * kCommands));
  EXPECT_TRUE(comm->portOpen());
}

// Memory stays bounded: past the limit a write fails whole, says why, and the port goes on.
TEST_F(MSCommOnPty, PastTheTransmitLimitAWriteIsRefusedWholeAndNothingIsDropped) {
  open();
  constexpr size_t kPiece = 64 * 1024;
  size_t accepted = 0;
  Failure full(0, "");
  for (size_t i = 0; i < 2 * kTransmitLimit / kPiece; ++i) {
    try {
      comm->output(numbered(accepted, kPiece));
      accepted += kPiece;
    } catch (const Failure& f) {
      full = f;
      break;
    }
  }
  EXPECT_EQ(full.number(), commError::kWriteFailed);
  EXPECT_NE(full.description().find("transmit buffer full"), std::string::npos)
      << full.description();
  EXPECT_NE(full.description().find(peer.devicePath()), std::string::npos);
  EXPECT_GE(accepted, kTransmitLimit);  // the device's own queue holds some too
  EXPECT_TRUE(comm->portOpen());
  EXPECT_EQ(peer.read(accepted, 30s), numbered(0, accepted));
  // Room again.
  comm->output("after");
  EXPECT_EQ(peer.read(5), "after");
}

// 1010 comes once each time the queue fills past OutBufferSize, not with every write while it
// stays full, and again once it has emptied and filled anew.
TEST_F(MSCommOnPty, AFullQueueIsSignalledOnceEachTimeItFills) {
  comm->setOutBufferSize(1024);
  open();
  size_t written = 0;
  auto fill = [&](size_t commands) {
    for (size_t i = 0; i < commands; ++i) {
      comm->output(numbered(written, 4096));
      written += 4096;
      deliverPosted();  // each write's notifications delivered before the next write
    }
  };
  // Far more than the device's own queue holds, so that the queue stays full from here on
  // however much more the device takes meanwhile.
  comm->output(numbered(written, 512 * 1024));
  written += 512 * 1024;
  ASSERT_TRUE(spinUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events, std::vector<int16_t>{comEvent::kTxFull});
  fill(8);  // still full
  EXPECT_EQ(events, std::vector<int16_t>{comEvent::kTxFull});
  ASSERT_EQ(peer.read(written, 30s), numbered(0, written));
  deliverPosted();
  // Emptied, it fills again with one write.
  comm->output(numbered(written, 256 * 1024));
  deliverPosted();
  EXPECT_EQ(events, (std::vector<int16_t>{comEvent::kTxFull, comEvent::kTxFull}));
  EXPECT_EQ(peer.read(256 * 1024, 30s), numbered(written, 256 * 1024));
}

// A write that fills the queue exactly to kTransmitLimit is taken; one byte more is not.
TEST_F(MSCommOnPty, AWriteThatExactlyFillsTheTransmitLimitIsAccepted) {
  open();
  size_t accepted = 0;
  Failure full(0, "");
  for (bool refused = false; !refused;) {
    try {
      comm->output(numbered(accepted, 256 * 1024));
      accepted += 256 * 1024;
    } catch (const Failure& f) {
      full = f;
      refused = true;
    }
  }
  // How much waits, from the refusal: the far end reads nothing, so it stays so.
  std::smatch waiting;
  const std::string description = full.description();
  ASSERT_TRUE(std::regex_search(description, waiting, std::regex(R"(\((\d+) bytes wait)")))
      << description;
  const size_t queued = std::stoul(waiting[1]);
  ASSERT_LT(queued, kTransmitLimit);
  comm->output(numbered(accepted, kTransmitLimit - queued));
  accepted += kTransmitLimit - queued;
  const Failure oneMore = failureOf([&] { comm->output("x"); });
  EXPECT_EQ(oneMore.number(), commError::kWriteFailed);
  EXPECT_NE(oneMore.description().find("(" + std::to_string(kTransmitLimit) + " bytes wait"),
            std::string::npos)
      << oneMore.description();
  EXPECT_EQ(peer.read(accepted, 30s), numbered(0, accepted));
}

TEST_F(MSCommOnPty, SThresholdSignalsAnEmptiedTransmitBuffer) {
  open();
  comm->output("x");
  ASSERT_EQ(peer.read(1), "x");
  deliverPosted();
  EXPECT_TRUE(events.empty());  // SThreshold 0: nothing about the transmit side
  comm->setSThreshold(1);
  comm->output("y");
  ASSERT_TRUE(spinUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events, std::vector<int16_t>{comEvent::kSend});
}

TEST_F(MSCommOnPty, RefusesWhatIsNotValidInItsState) {
  EXPECT_EQ(failureOf([&] { comm->setCommPort(0); }).number(), commError::kInvalidPortNumber);
  EXPECT_EQ(comm->commPort(), peer.port());
  EXPECT_EQ(failureOf([&] { comm->output("x"); }).number(), commError::kPortClosed);
  EXPECT_EQ(failureOf([&] { comm->input(); }).number(), commError::kPortClosed);
  EXPECT_EQ(failureOf([&] { comm->setSettings("9600,N,8"); }).number(), commError::kInvalidValue);
  EXPECT_EQ(failureOf([&] { comm->setHandshaking(4); }).number(), commError::kInvalidValue);
  EXPECT_EQ(comm->settings(), "9600,N,8,1");

  open();
  Failure whileOpen = failureOf([&] { comm->setCommPort(5); });
  EXPECT_EQ(whileOpen.number(), commError::kPortOpen);
  EXPECT_NE(whileOpen.description().find(peer.devicePath()), std::string::npos);
  EXPECT_EQ(failureOf([&] { comm->setPortOpen(true); }).number(), commError::kPortOpen);
  EXPECT_EQ(failureOf([&] { comm->setInBufferSize(64); }).number(), commError::kPortOpen);
  comm->setSettings("19200,N,8,2");  // applies to the open device
  EXPECT_EQ(comm->settings(), "19200,N,8,2");
  // A pseudo-terminal carries 8 bits without parity and says so.
  Failure refused = failureOf([&] { comm->setSettings("9600,E,7,1"); });
  EXPECT_EQ(refused.number(), commError::kDeviceRefused);
  EXPECT_NE(refused.description().find(peer.devicePath()), std::string::npos);
  EXPECT_EQ(comm->settings(), "19200,N,8,2");
  EXPECT_TRUE(comm->portOpen());
  comm->setPortOpen(false);
  comm->setPortOpen(false);  // closing a closed port is harmless
  EXPECT_FALSE(comm->portOpen());
}

TEST_F(MSCommOnPty, AMissingDeviceIsNamedWithTheSystemsReason) {
  setenv("CORVANE_COM9", "/dev/corvane-no-such-tty", 1);
  comm->setCommPort(9);
  Failure missing = failureOf([&] { comm->setPortOpen(true); });
  unsetenv("CORVANE_COM9");
  EXPECT_EQ(missing.number(), commError::kNoSuchDevice);
  EXPECT_NE(missing.description().find("/dev/corvane-no-such-tty"), std::string::npos);
  EXPECT_NE(missing.description().find("No such file or directory"), std::string::npos);
}

TEST_F(MSCommOnPty, EveryNameOfAnOpenDeviceIsInUse) {
  testing::TempDir links;
  const std::string device = peer.devicePath();
  const std::string a = (links.path() / "a").string(), b = (links.path() / "b").string();
  ASSERT_EQ(::symlink(device.c_str(), a.c_str()), 0);
  ASSERT_EQ(::symlink(a.c_str(), b.c_str()), 0);  // a link to a link
  struct Case {
    std::string first, second;
  } cases[] = {{device, device}, {device, a}, {a, device}, {a, b}, {b, a}};
  for (const Case& c : cases) {
    ::setenv("CORVANE_COM11", c.first.c_str(), 1);
    ::setenv("CORVANE_COM12", c.second.c_str(), 1);
    std::unique_ptr<MSComm> first = createMSComm(), second = createMSComm();
    first->setCommPort(11);
    second->setCommPort(12);
    first->setPortOpen(true);
    Failure inUse = failureOf([&] { second->setPortOpen(true); });
    EXPECT_EQ(inUse.number(), commError::kPortInUse) << c.first << " then " << c.second;
    EXPECT_NE(inUse.description().find(c.second), std::string::npos) << inUse.description();
    EXPECT_NE(inUse.description().find("in use"), std::string::npos) << inUse.description();
    EXPECT_FALSE(second->portOpen());
    first->setPortOpen(false);
    second->setPortOpen(true);
    EXPECT_TRUE(second->portOpen()) << c.second << " once " << c.first << " closed";
  }
  ::unsetenv("CORVANE_COM11");
  ::unsetenv("CORVANE_COM12");
}

TEST_F(MSCommOnPty, AVanishedDeviceClosesThePortWithoutSpinning) {
  open();
  peer.write("a");
  ASSERT_TRUE(spinUntil([&] { return received == "a"; }));
  events.clear();

  peer.hangUp();
  ASSERT_TRUE(spinUntil([&] { return !comm->portOpen(); }));
  // A loop that keeps waking up on the dead device would burn most of this time.
  EXPECT_LT(testing::cpuTimeWhileSpinning(300ms), 150ms);
  // Told once, after the port closed.
  EXPECT_EQ(events, std::vector<int16_t>{comEvent::kCD});
  EXPECT_EQ(failureOf([&] { comm->output("x"); }).number(), commError::kPortClosed);

  PtyPeer back(peer.port());
  comm->setPortOpen(true);
  back.write("b");
  ASSERT_TRUE(spinUntil([&] { return received == "ab"; }));
  comm->output("c");
  EXPECT_EQ(back.read(1), "c");
}

TEST(MSComm, PortNumbersNameDevices) {
  unsetenv("CORVANE_COM3");
  EXPECT_EQ(devicePathForPort(3), "/dev/ttyS2");
  setenv("CORVANE_COM3", "/dev/ttyUSB0", 1);
  EXPECT_EQ(devicePathForPort(3), "/dev/ttyUSB0");

  // A thread's own mapping comes first, and only on that thread.
  mapPortOnThisThread(3, "/dev/serial/by-id/a");
  std::string elsewhere;
  std::thread other([&] {
    mapPortOnThisThread(3, "/dev/serial/by-id/b");
    elsewhere = devicePathForPort(3);
  });
  other.join();
  EXPECT_EQ(devicePathForPort(3), "/dev/serial/by-id/a");
  EXPECT_EQ(elsewhere, "/dev/serial/by-id/b");
  mapPortOnThisThread(3, "");
  EXPECT_EQ(devicePathForPort(3), "/dev/ttyUSB0");
  unsetenv("CORVANE_COM3");
}

}  // namespace
}  // namespace corvane
