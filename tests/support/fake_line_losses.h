// SPDX-License-Identifier: MIT
#pragma once
// FakeLineLosses: the driver's loss counters, raised by the test, for every serial component of
// the process while it lives. A pseudo-terminal never loses a byte; this is how a test shows
// what happens when a real line does.
//
//   FakeLineLosses losses;
//   losses.dropBytes();      // the kernel dropped received bytes: the next read sees it
//   peer.write("x");         // ... and the component signals 1008

#include <cstdint>
#include <memory>
#include <optional>

#include "comm/line_losses.h"

namespace corvane::testing {

class FakeLineLosses {
 public:
  FakeLineLosses()
      : previous_(comm::setLineLossReader(
            [counts = counts_](int) { return std::optional<comm::LineLosses>(*counts); })) {}
  ~FakeLineLosses() { comm::setLineLossReader(previous_); }
  FakeLineLosses(const FakeLineLosses&) = delete;
  FakeLineLosses& operator=(const FakeLineLosses&) = delete;

  void dropBytes(uint64_t n = 1) { counts_->bufferOverruns += n; }
  void overrun(uint64_t n = 1) { counts_->hardwareOverruns += n; }

 private:
  std::shared_ptr<comm::LineLosses> counts_ = std::make_shared<comm::LineLosses>();
  comm::LineLossReader previous_;
};

}  // namespace corvane::testing
