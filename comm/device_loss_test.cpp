// SPDX-License-Identifier: MIT
// Judging a port's errors on real descriptors: a live pseudo-terminal, one whose far end hung
// up, a pipe whose writer is gone and a descriptor that is closed.
#include "comm/device_loss.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace corvane::comm {
namespace {

enum class Device { Live, HungUpTerminal, PipeWithoutWriter, Closed, None };

std::string name(Device d) {
  switch (d) {
    case Device::Live:
      return "live terminal";
    case Device::HungUpTerminal:
      return "hung-up terminal";
    case Device::PipeWithoutWriter:
      return "pipe without writer";
    case Device::Closed:
      return "closed descriptor";
    case Device::None:
      return "no descriptor";
  }
  return "?";
}

// A descriptor in the given state, for as long as it lives.
class Descriptor {
 public:
  explicit Descriptor(Device d) {
    if (d == Device::None) return;
    if (d == Device::PipeWithoutWriter) {
      int ends[2];
      EXPECT_EQ(::pipe(ends), 0);
      ::close(ends[1]);
      fd_ = ends[0];
      return;
    }
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    fd_ = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd_, 0);
    if (d == Device::Live)
      master_ = master;
    else
      ::close(master);  // the far end hangs up
    if (d == Device::Closed) {
      ::close(fd_);
      owned_ = false;  // the number stays, for poll() to find nothing open behind it
    }
  }
  ~Descriptor() {
    if (owned_ && fd_ >= 0) ::close(fd_);
    if (master_ >= 0) ::close(master_);
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int master_ = -1;
  bool owned_ = true;
};

TEST(DeviceLoss, HungUpIsAnyHangUpOrFailureThatPollReports) {
  // The pipe reports the hang-up alone; the hung-up terminal reports a failure beside it.
  const std::pair<Device, bool> cases[] = {
      {Device::Live, false},  {Device::HungUpTerminal, true}, {Device::PipeWithoutWriter, true},
      {Device::Closed, true}, {Device::None, true},
  };
  for (const auto& [device, expected] : cases) {
    Descriptor d(device);
    EXPECT_EQ(hungUp(d.fd()), expected) << name(device);
  }
}

// A run of faults on one device, one letter each: r read, x resource error, and '.' for a read
// that succeeded. The verdicts: g gone, - not gone.
TEST(DeviceLoss, FaultsMeanGoneOnAHangUpOrTheFourthFailedReadInARow) {
  struct Case {
    Device device;
    const char* faults;
    const char* verdicts;
  } cases[] = {
      {Device::Live, "rrrr", "---g"},
      // A full queue is no loss at once, but a resource error is a failed read all the same.
      {Device::Live, "xxxx", "---g"},
      {Device::Live, "rxrx", "---g"},
      {Device::Live, "rrr.rrr", "---.---"},
      {Device::HungUpTerminal, "r", "g"},
      {Device::HungUpTerminal, "x", "g"},
      {Device::PipeWithoutWriter, "r", "g"},
      {Device::PipeWithoutWriter, "x", "g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(name(c.device) + " " + c.faults);
    Descriptor d(c.device);
    LossJudge judge;
    std::string verdicts;
    for (const char* f = c.faults; *f; ++f) {
      if (*f == '.') {
        judge.readSucceeded();
        verdicts += '.';
        continue;
      }
      const PortFault fault = *f == 'r' ? PortFault::Read : PortFault::Resource;
      verdicts += judge.gone(fault, d.fd()) ? 'g' : '-';
    }
    EXPECT_EQ(verdicts, c.verdicts);
  }
}

}  // namespace
}  // namespace corvane::comm
