// SPDX-License-Identifier: MIT
#pragma once
// Telling a device that went away from one that failed a read once.
//
// A terminal whose far end hung up says so through poll(), while its descriptor stays readable
// for ever and every read fails or reads nothing. Each such read is judged here: a hang-up means
// gone at once, and so does a run of read failures without one, so that a dead device can never
// keep the event loop busy.

namespace corvane::comm {

// Whether poll() says the device behind `fd` hung up or failed, or `fd` is no open descriptor.
bool hungUp(int fd);

// The port's errors that may mean the device is gone: a failed read, and what Qt calls a
// resource error, which is also what it makes of a full queue (EAGAIN). Both are failed reads.
enum class PortFault { Read, Resource };

// Judges the faults of one open device, counting its read failures in a row.
class LossJudge {
 public:
  // Reads that fail without a hang-up this many times in a row mean the device is gone too.
  static constexpr int kReadFailuresBeforeGone = 4;

  // Whether the device behind `fd` is gone, given this fault.
  bool gone(PortFault fault, int fd);
  // A read that succeeded ends the run of failures.
  void readSucceeded() { readFailures_ = 0; }

 private:
  int readFailures_ = 0;
};

}  // namespace corvane::comm
