// SPDX-License-Identifier: MIT
// Faults on the serial line, through a real pseudo-terminal: a device that vanishes, is taken
// by another program or refused, a flood, noise at speed, and hosts whose handlers throw or
// call back into the control. Each must end in a report or a failed call, never in a crash,
// a hang or a frame lost without reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "comm/mscomm.h"
#include "control/xmcontrol_internal.h"
#include "frame.h"
#include "link/incoming.h"
#include "tests/support/child_program.h"
#include "tests/support/failure_number.h"
#include "tests/support/fake_line_losses.h"
#include "tests/support/port_control.h"
#include "tests/support/qt_app.h"
#include "tests/support/receiver_traffic.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::EventRecorder;
using testing::PortControl;
using testing::PtyPeer;
using testing::runUntil;
using testing::spinUntil;

bool isOpen(XMControl& control) {
  int16_t port = 2;
  return control.isCommOpen(port) != 0;
}

// respHEX of the frame that carries `payload`: its bytes as hex text and two spaces.
std::string rawHex(std::string_view payload) {
  return sim::toHex(payload) + "  ";
}

std::vector<std::string> delivered(const EventRecorder& rec) {
  std::vector<std::string> out;
  for (const auto& e : rec.named("respRAW")) out.push_back(e.params[0].str());
  return out;
}

std::string describe(const testing::RecordedEvent& error) {
  return std::to_string(error.params[0].i4()) + " " + error.params[1].str() + " (" +
         error.params[2].str() + ")";
}

const std::vector<std::string>& replies() {
  static const std::vector<std::string> all = testing::receiverReplies();
  return all;
}

TEST(Faults, ADeviceVanishingMidFrameIsReportedOnceFailsTheNextCallAndANewDeviceTakesTheNextFrame) {
  PortControl live;
  const std::string first = sim::encodeFrame(replies()[0]);
  live.peer.write(first.substr(0, first.size() / 2));
  ASSERT_TRUE(
      spinUntil([&] { return live.recorder.named("respSingle").size() == first.size() / 2; }));
  live.peer.hangUp();
  ASSERT_TRUE(spinUntil([&] { return !isOpen(live.control); }));
  // A loop that keeps waking up on the dead device would burn most of this time.
  EXPECT_LT(testing::cpuTimeWhileSpinning(300ms), 150ms);
  EXPECT_TRUE(delivered(live.recorder).empty());
  // A host that only listens is told, once, on the port's own instance.
  auto errors = live.recorder.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].params[0], Variant(int32_t{commError::kPortClosed}));
  EXPECT_EQ(errors[0].params[1].str(),
            "The device " + devicePathForPort(2) +
                " hung up or went away: the port is closed until InitializeXM");
  EXPECT_EQ(errors[0].params[2].str(), "OnComm");
  live.recorder.clear();
  std::string query = "31";
  EXPECT_EQ(testing::failureNumber([&] { live.control.SendCommand(query); }),
            commError::kPortClosed);

  PtyPeer back(2);
  live.initialize();
  for (const auto& e : live.recorder.errors()) ADD_FAILURE() << describe(e);
  back.write(sim::encodeFrame(replies()[1]));
  ASSERT_TRUE(spinUntil([&] { return !delivered(live.recorder).empty(); }));
  EXPECT_EQ(delivered(live.recorder), std::vector<std::string>{rawHex(replies()[1])});
}

// A separate program holding a device until released: a serial terminal left open, or with
// `byLock` one that takes it by flock() on the device alone, as pyserial's exclusive=True does.
class HoldingProgram : public testing::ChildProgram {
 public:
  explicit HoldingProgram(const std::string& device, bool byLock = false)
      : ChildProgram(byLock ? std::vector<std::string>{CORVANE_PORT_HOLDER, "--flock", device}
                            : std::vector<std::string>{CORVANE_PORT_HOLDER, device}) {}
  // Whether it said it holds the device.
  bool holds() { return readLine(std::chrono::seconds(5)) == "held"; }
};

TEST(Faults, APortTakenByAnotherProgramIsReportedOnceAndOpensOnceReleased) {
  PortControl live(2, false);
  HoldingProgram other(live.peer.devicePath());
  ASSERT_TRUE(other.holds());
  live.initialize();
  auto errors = live.recorder.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].params[0].i4(), commError::kPortInUse) << describe(errors[0]);
  EXPECT_NE(errors[0].params[1].str().find(live.peer.devicePath()), std::string::npos);
  EXPECT_EQ(errors[0].params[2].str(), "InitalizeXM");
  EXPECT_FALSE(isOpen(live.control));

  other.release();
  live.recorder.clear();
  live.initialize();
  for (const auto& e : live.recorder.errors()) ADD_FAILURE() << describe(e);
  EXPECT_TRUE(isOpen(live.control));
  live.peer.write(sim::encodeFrame(replies()[0]));
  EXPECT_TRUE(spinUntil([&] { return delivered(live.recorder).size() == 1; }));
}

TEST(Faults, AProgramLockingTheDeviceOnAnotherNameKeepsItEvenFromRootUntilItDies) {
  // Root passes the kernel's exclusive mode, and a lock file named after a path keeps out only
  // that path: only the lock on the device itself stops root on a second name of the device.
  if (::geteuid() != 0) GTEST_SKIP() << "the device lock is what stops root: run as root";
  PortControl live(3, false);
  testing::TempDir links;
  const std::string first = (links.path() / "first").string();
  const std::string second = (links.path() / "second").string();
  ASSERT_EQ(::symlink(live.peer.devicePath().c_str(), first.c_str()), 0);
  ASSERT_EQ(::symlink(live.peer.devicePath().c_str(), second.c_str()), 0);
  ::setenv("CORVANE_COM3", second.c_str(), 1);

  HoldingProgram other(first, true);
  ASSERT_TRUE(other.holds());
  live.initialize();
  auto errors = live.recorder.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].params[0].i4(), commError::kPortInUse) << describe(errors[0]);
  EXPECT_NE(errors[0].params[1].str().find(second), std::string::npos) << describe(errors[0]);
  EXPECT_NE(errors[0].params[1].str().find("process " + std::to_string(other.pid())),
            std::string::npos)
      << describe(errors[0]);
  EXPECT_FALSE(isOpen(live.control));

  // Killed, it leaves nothing behind that the next opening has to take over.
  other.kill();
  live.recorder.clear();
  live.initialize();
  for (const auto& e : live.recorder.errors()) ADD_FAILURE() << describe(e);
  EXPECT_TRUE(isOpen(live.control));
  live.peer.write(sim::encodeFrame(replies()[0]));
  EXPECT_TRUE(spinUntil([&] { return delivered(live.recorder).size() == 1; }));
  int16_t port = 3;
  live.control.CloseXM();
  EXPECT_FALSE(live.control.isCommOpen(port));
}

// Runs `body` on a thread of its own that holds no capabilities, so that there even root meets
// a file's permission bits. Capabilities belong to a thread: the test's own keep theirs.
void withoutCapabilities(const std::function<void()>& body) {
  std::thread([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    ASSERT_EQ(::syscall(SYS_capset, &header, none), 0) << std::strerror(errno);
    body();
  }).join();
}

TEST(Faults, ADeviceWithoutPermissionIsReportedByNameWithTheFix) {
  PtyPeer peer(7);
  const std::string device = peer.devicePath();
  ASSERT_EQ(::chmod(device.c_str(), 0), 0);
  withoutCapabilities([&] {
    // The refusal comes from the device's own permission bits, whoever runs the test.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const int openError = errno;
    if (fd >= 0) ::close(fd);
    ASSERT_LT(fd, 0) << device << " opened with no permission bits and no capabilities";
    ASSERT_EQ(openError, EACCES) << std::strerror(openError);

    XMControl control;
    EventRecorder rec;
    control.advise(&rec);
    int16_t off = 0, port = 7;
    control.ShowSplash(off);
    control.InitializeXM(port);
    auto errors = rec.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].params[0].i4(), commError::kPermissionDenied) << describe(errors[0]);
    EXPECT_NE(errors[0].params[1].str().find(device), std::string::npos);
    // With the fix: the device lets nobody in, so no group would help.
    EXPECT_NE(errors[0].params[1].str().find("its mode 0000 lets nobody in"), std::string::npos)
        << describe(errors[0]);
    EXPECT_EQ(errors[0].params[2].str(), "InitalizeXM");
    EXPECT_FALSE(control.isCommOpen(port));
    control.unadvise(&rec);
  });
}

TEST(Faults, BytesTheLineLostAreReportedAndLeaveTheControlDeafUntilInitializeXM) {
  testing::FakeLineLosses losses;
  PortControl live;
  const std::string first = sim::encodeFrame(replies()[0]);
  live.peer.write(first);
  ASSERT_TRUE(spinUntil([&] { return live.recorder.named("respSingle").size() == first.size(); }));

  std::mt19937 rng(7);
  std::string flood;
  // No more than the component takes in, deaf (it reads while its buffer is at most half
  // full), so that none of it waits in the terminal to arrive after the port reopens.
  testing::appendNoise(flood, rng, 400);
  losses.dropBytes();  // the driver dropped some of what came after the frame
  live.peer.write(flood);
  ASSERT_TRUE(spinUntil([&] { return internals(live.control).MSComm1().rThreshold() == 0; }));
  auto errors = live.recorder.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].params[0].i4(), comEvent::kRxOver) << describe(errors[0]);
  EXPECT_NE(errors[0].params[1].str().find(live.peer.devicePath()), std::string::npos);
  EXPECT_EQ(errors[0].params[2].str(), "OnComm");

  // Deaf: the component still takes the bytes from the device but hands none to the control.
  live.peer.write(sim::encodeFrame(replies()[1]));
  ASSERT_TRUE(spinUntil([&] { return live.peer.waitingAtPort() == 0; }));
  testing::deliverPosted();
  EXPECT_EQ(live.recorder.named("respSingle").size(), first.size());

  live.initialize();
  live.peer.write(sim::encodeFrame(replies()[2]));
  ASSERT_TRUE(spinUntil([&] { return delivered(live.recorder).size() == 2; }));
  EXPECT_EQ(delivered(live.recorder),
            (std::vector<std::string>{rawHex(replies()[0]), rawHex(replies()[2])}));
  EXPECT_EQ(live.recorder.errors().size(), 1u);
}

// The adapter lost bytes in the middle of a frame: reported once, and since nobody can tell
// which frame was hit, reception goes on and the next whole frame decodes.
TEST(Faults, AnOverrunIsReportedOnceAndTheControlGoesOnReceiving) {
  testing::FakeLineLosses losses;
  PortControl live;
  const std::string hit = sim::encodeFrame(replies()[0]);
  const std::string next = sim::encodeFrame(replies()[1]);
  live.peer.write(hit.substr(0, 6));
  ASSERT_TRUE(spinUntil([&] { return live.recorder.named("respSingle").size() == 6; }));
  losses.overrun();  // the adapter lost what came between
  live.peer.write(hit.substr(9) + next);
  ASSERT_TRUE(spinUntil([&] { return !delivered(live.recorder).empty(); }));
  EXPECT_EQ(delivered(live.recorder), std::vector<std::string>{rawHex(replies()[1])});
  EXPECT_EQ(internals(live.control).MSComm1().rThreshold(), 1) << "deaf after an overrun";
  auto errors = live.recorder.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].params[0].i4(), comEvent::kOverrun) << describe(errors[0]);
  EXPECT_EQ(errors[0].params[1].str(),
            "Overrun on " + live.peer.devicePath() +
                ": the serial adapter lost received bytes before the system saw them");
  EXPECT_EQ(errors[0].params[2].str(), "OnComm");

  // One report per overrun, none without.
  live.peer.write(sim::encodeFrame(replies()[2]));
  ASSERT_TRUE(spinUntil([&] { return delivered(live.recorder).size() == 2; }));
  EXPECT_EQ(live.recorder.errors().size(), 1u);
}

// Counts what a flood raises without keeping every byte's event.
class FloodSink : public EventSink {
 public:
  void onEvent(int32_t id, VariantRefs params) override {
    if (id == eventid::respSingle) {
      ++bytes;
      peakBuffer = std::max(peakBuffer, modIncommingProcessor::rxBufferSizeForTesting());
    } else if (id == eventid::respRAW) {
      frames.push_back(params[0]->str());
    } else if (id == eventid::ControlError) {
      errors.push_back(params[1]->str() + " (" + params[2]->str() + ")");
    }
  }
  size_t bytes = 0;
  size_t peakBuffer = 0;
  std::vector<std::string> frames;
  std::vector<std::string> errors;
};

// A live control whose events go to a FloodSink only.
struct FloodedControl {
  FloodedControl() {
    live.control.unadvise(&live.recorder);
    live.control.advise(&sink);
  }
  ~FloodedControl() { live.control.unadvise(&sink); }
  // Every frame came, in order, without a report and without an overflow.
  void expectEveryFrame(const std::vector<std::string>& expected) {
    EXPECT_EQ(internals(live.control).MSComm1().rThreshold(), 1) << "the port overflowed";
    EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
    EXPECT_EQ(sink.frames.size(), expected.size());
    EXPECT_TRUE(sink.frames == expected);
  }
  PortControl live;
  FloodSink sink;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kNoiseFloodBytes = 1u << 20;  // the same road, fewer laps under the sanitizers
#else
constexpr size_t kNoiseFloodBytes = 10u << 20;
#endif

// Replies with noise between them, about `size` bytes. Every frame follows a complete one, so
// the noise between frames can never be read as a length field or a header: each frame must
// arrive. `expected` gets the respHEX of each.
std::string noisyReplies(size_t size, std::vector<std::string>& expected) {
  std::mt19937 rng(11);
  std::string stream;
  while (stream.size() < size) {
    const std::string& payload = replies()[rng() % replies().size()];
    stream += sim::encodeFrame(payload);
    expected.push_back(rawHex(payload));
    testing::appendNoise(stream, rng, rng() % 2048);
  }
  return stream;
}

// The far end on a thread of its own, so that it goes on while the host's thread is busy or
// stalled: sends at full speed or at a rate, or reads at a rate for a while and then at once.
class LineThread {
 public:
  static constexpr size_t kFullSpeed = 0;

  static std::unique_ptr<LineThread> sending(int fd, std::string bytes, size_t rate) {
    auto line = std::unique_ptr<LineThread>(new LineThread);
    line->thread_ = std::thread([l = line.get(), fd, bytes = std::move(bytes), rate] {
      for (size_t at = 0; at < bytes.size() && !l->stop_;) {
        size_t n = rate == kFullSpeed ? bytes.size() - at : std::min(rate / 100, bytes.size() - at);
        at += l->transfer(fd, POLLOUT, [&] { return ::write(fd, bytes.data() + at, n); });
        if (rate != kFullSpeed) std::this_thread::sleep_for(10ms);
      }
      l->done_ = !l->stop_;
    });
    return line;
  }

  static std::unique_ptr<LineThread> receiving(int fd, size_t count, size_t rate,
                                               std::chrono::milliseconds slowFor) {
    auto line = std::unique_ptr<LineThread>(new LineThread);
    line->thread_ = std::thread([l = line.get(), fd, count, rate, slowFor] {
      const auto fastFrom = std::chrono::steady_clock::now() + slowFor;
      char buf[4096];
      while (l->got_.size() < count && !l->stop_) {
        bool slow = std::chrono::steady_clock::now() < fastFrom;
        size_t n = std::min(slow ? rate / 100 : sizeof buf, count - l->got_.size());
        size_t took = l->transfer(fd, POLLIN, [&] { return ::read(fd, buf, n); });
        l->got_.append(buf, took);
        if (slow) std::this_thread::sleep_for(10ms);
      }
      l->done_ = !l->stop_;
    });
    return line;
  }

  ~LineThread() {
    stop_ = true;
    thread_.join();
  }
  bool done() const { return done_; }
  // What a receiving line read; only once it is done.
  const std::string& received() const { return got_; }

 private:
  LineThread() = default;
  template <class F>
  size_t transfer(int fd, short direction, F io) {
    while (!stop_) {
      pollfd p{fd, direction, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      ssize_t n = io();
      if (n > 0) return static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    }
    stop_ = true;
    return 0;
  }

  std::thread thread_;
  std::atomic<bool> done_ = false;
  std::atomic<bool> stop_ = false;
  std::string got_;
};

TEST(Faults, NoiseAtSpeedLosesNoFrameKeepsMemoryBoundedAndTheLoopResponsive) {
  std::vector<std::string> expected;
  const std::string stream = noisyReplies(kNoiseFloodBytes, expected);

  FloodedControl flood;
  PortControl& live = flood.live;
  FloodSink& sink = flood.sink;
  // As fast as the port takes it, but never more waiting than its input buffer holds.
  constexpr size_t kChunk = 768, kSlack = 200;
  size_t written = 0, timerChecks = 0, timerLate = 0;
  for (size_t chunk = 0; written < stream.size(); ++chunk) {
    size_t n = std::min(kChunk, stream.size() - written);
    live.peer.write(std::string_view(stream).substr(written, n));
    written += n;
    // Now and then a timer due at once must fire while the port still has this chunk to give.
    bool fired = false;
    if (chunk % 512 == 0) {
      ++timerChecks;
      QTimer::singleShot(0, [&, end = written] {
        fired = true;
        if (sink.bytes >= end) ++timerLate;
      });
    }
    ASSERT_TRUE(
        runUntil([&] { return sink.bytes + kSlack >= written && (chunk % 512 || fired); }, 30s))
        << sink.bytes << " of " << written << " bytes processed";
  }
  ASSERT_TRUE(runUntil([&] { return sink.bytes == stream.size(); }, 30s));
  flood.expectEveryFrame(expected);
  EXPECT_LT(sink.peakBuffer, 128u << 10);
  EXPECT_EQ(timerLate, 0u) << "of " << timerChecks << " timers, some waited for the whole chunk";
}

// Unpaced: the component reads only what fits and the kernel holds the rest.
TEST(Faults, AStreamWrittenAtFullSpeedDeliversEveryFrame) {
  std::vector<std::string> expected;
  const std::string stream = noisyReplies(kNoiseFloodBytes, expected);
  FloodedControl flood;
  auto sender = LineThread::sending(flood.live.peer.masterFd(), stream, LineThread::kFullSpeed);
  ASSERT_TRUE(runUntil([&] { return flood.sink.bytes == stream.size(); }, 300s))
      << flood.sink.bytes << " of " << stream.size() << " bytes processed";
  EXPECT_TRUE(sender->done());
  flood.expectEveryFrame(expected);
}

// The receiver talks on at 960 bytes a second while the host's thread stops for 3 s.
TEST(Faults, AHostStalledForThreeSecondsLosesNothing) {
  std::string stream;
  std::vector<std::string> expected;
  for (size_t i = 0; stream.size() < 5000; ++i) {
    const std::string& payload = replies()[i % replies().size()];
    stream += sim::encodeFrame(payload);
    expected.push_back(rawHex(payload));
  }
  PortControl live;
  std::vector<std::string> frames;
  live.recorder.handler = [&](int32_t id, std::span<Variant* const> params) {
    if (id != eventid::respRAW) return;
    frames.push_back(params[0]->str());
    if (frames.size() == 2) std::this_thread::sleep_for(3s);
  };
  auto sender = LineThread::sending(live.peer.masterFd(), stream, 960);
  ASSERT_TRUE(runUntil([&] { return frames.size() == expected.size(); }, 60s))
      << frames.size() << " of " << expected.size() << " frames";
  EXPECT_TRUE(frames == expected);
  for (const auto& e : live.recorder.errors()) ADD_FAILURE() << describe(e);
  EXPECT_EQ(internals(live.control).MSComm1().rThreshold(), 1);
}

// Thousands of commands at once to a receiver that reads at 960 bytes a second: each call
// succeeds, the port stays open and the line carries every frame in order.
TEST(Faults, ABurstOfCommandsToASlowReaderKeepsThePortOpenAndEveryByteInOrder) {
  PortControl live;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X %02X", i >> 8, i & 0xFF);
    std::string command = hex;
    ASSERT_NO_THROW(live.control.SendCommand(command)) << "command " << i;
    expected += sim::encodeFrame(std::string{static_cast<char>(i >> 8), static_cast<char>(i)});
  }
  auto reader = LineThread::receiving(live.peer.masterFd(), expected.size(), 960, 2s);
  ASSERT_TRUE(spinUntil([&] { return reader->done(); }, 60s));
  EXPECT_TRUE(reader->received() == expected);
  int16_t port = live.peer.port();
  EXPECT_TRUE(live.control.isCommOpen(port));
  for (const auto& e : live.recorder.errors()) ADD_FAILURE() << describe(e);
}

// A host handler that fails.
struct Throwing {
  const char* name;
  std::function<void()> fail;
  std::string description;
};

TEST(Faults, AHostHandlerThatThrowsIsReportedAndTheNextFrameDecodes) {
  const std::vector<Throwing> cases = {
      {"Failure", [] { throw Failure(5, "the host's handler failed"); },
       "the host's handler failed"},
      {"runtime_error", [] { throw std::runtime_error("host exploded"); }, "host exploded"},
  };
  for (const Throwing& c : cases) {
    SCOPED_TRACE(c.name);
    modIncommingProcessor::resetReceiveStateForTesting();
    PortControl live;
    bool thrown = false;
    live.recorder.handler = [&](int32_t id, std::span<Variant* const>) {
      if (id == eventid::respRAW && !thrown) {
        thrown = true;
        c.fail();
      }
    };
    live.peer.write(sim::encodeFrame(replies()[0]) + sim::encodeFrame(replies()[1]));
    // The failing event is not recorded: only the second frame's is.
    ASSERT_TRUE(spinUntil([&] { return delivered(live.recorder).size() == 1; }));
    EXPECT_EQ(delivered(live.recorder), std::vector<std::string>{rawHex(replies()[1])});
    auto errors = live.recorder.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].params[1].str(), c.description);
    EXPECT_EQ(errors[0].params[2].str(), "OnComm");
  }
}

TEST(Faults, SendCommandInsideRespRAWWritesItsFrame) {
  PortControl live;
  live.recorder.handler = [&](int32_t id, std::span<Variant* const>) {
    if (id != eventid::respRAW) return;
    std::string next = "31";
    live.control.SendCommand(next);
  };
  live.peer.write(sim::encodeFrame(replies()[0]) + sim::encodeFrame(replies()[1]));
  const std::string query = sim::encodeFrame("\x31");
  EXPECT_EQ(live.peer.read(2 * query.size()), query + query);
  EXPECT_EQ(delivered(live.recorder),
            (std::vector<std::string>{rawHex(replies()[0]), rawHex(replies()[1])}));
  for (const auto& e : live.recorder.errors()) ADD_FAILURE() << describe(e);
}

TEST(Faults, BytesTakenByAHandlersEventLoopJoinTheBufferOnce) {
  // A modal dialog in the typed event, or in respRAWALL, runs the event loop while the rest of
  // the stream arrives: those bytes belong to the same buffer, and the frame is delivered once.
  // The rest may arrive during the loop, or already wait in the port when it starts.
  const std::string frame("\x5A\xA5\x00\x02\xF2\xFA", 6), after("\xED\xED\x00\x00\x00\x00", 6);
  for (auto [waitingIn, alreadyWaiting] :
       {std::pair{eventid::respUnknown, false}, std::pair{eventid::respRAWALL, false},
        std::pair{eventid::respUnknown, true}}) {
    SCOPED_TRACE(::testing::Message() << waitingIn << (alreadyWaiting ? " waiting" : ""));
    modIncommingProcessor::resetReceiveStateForTesting();
    PortControl live;
    std::string heldAfterTheLoop;
    bool waited = false;
    live.recorder.handler = [&, waitingIn = waitingIn, alreadyWaiting = alreadyWaiting](
                                int32_t id, std::span<Variant* const> params) {
      if (id != waitingIn || waited) return;
      waited = true;
      if (!alreadyWaiting) live.peer.write(after);
      EXPECT_TRUE(spinUntil([&] { return live.recorder.named("respSingle").size() == 12; }));
      if (id == eventid::respRAWALL) heldAfterTheLoop = params[0]->str();
    };
    live.peer.write(alreadyWaiting ? frame + after : frame);
    ASSERT_TRUE(spinUntil([&] { return live.recorder.named("respRAW").size() == 1; }));
    ASSERT_EQ(live.recorder.named("respSingle").size(), 12u);
    // A second delivery of the frame would be on its way by now.
    testing::deliverPosted();
    const std::string whole = "5A A5 00 02 F2 FA ED ED 00 00 00 00 ";
    if (waitingIn == eventid::respRAWALL) {
      EXPECT_EQ(heldAfterTheLoop, whole);
    }
    ASSERT_EQ(live.recorder.named("respRAWALL").size(), 1u);
    EXPECT_EQ(live.recorder.named("respRAWALL")[0].params[0].str(), whole);
    EXPECT_EQ(delivered(live.recorder), std::vector<std::string>{"F2 FA  "});
    for (const auto& e : live.recorder.errors()) ADD_FAILURE() << describe(e);
  }
}

TEST(Faults, CloseXMInsideAnEventStopsDeliveryCleanly) {
  const std::string first = sim::encodeFrame(replies()[0]);
  // Closing on a frame's raw event, or on a byte in the middle of the next frame.
  for (auto [closingEvent, closingAt] : {std::pair{eventid::respRAW, first.size() - 2},
                                         std::pair{eventid::respSingle, first.size() + 6}}) {
    const int32_t event = closingEvent;
    const size_t closingByte = closingAt;
    SCOPED_TRACE(event);
    modIncommingProcessor::resetReceiveStateForTesting();
    PortControl live;
    size_t bytes = 0;
    live.recorder.handler = [&](int32_t id, std::span<Variant* const>) {
      if (id == eventid::respSingle) ++bytes;
      if (id == event && bytes == closingByte) live.control.CloseXM();
    };
    live.peer.write(first + sim::encodeFrame(replies()[1]) + sim::encodeFrame(replies()[2]));
    ASSERT_TRUE(spinUntil([&] { return !isOpen(live.control); }));
    // A notification queued before the close runs here and must find the port closed.
    testing::deliverPosted();
    EXPECT_EQ(bytes, closingByte);
    EXPECT_EQ(delivered(live.recorder), std::vector<std::string>{rawHex(replies()[0])});
    EXPECT_EQ(gXMControl, nullptr);
    EXPECT_FALSE(isOpen(live.control));
    for (const auto& e : live.recorder.errors()) ADD_FAILURE() << describe(e);
  }
}

}  // namespace
}  // namespace corvane
