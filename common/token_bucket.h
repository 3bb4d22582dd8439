// SPDX-License-Identifier: MIT
#pragma once
// So many a second, and at most so many at once: the one rate limit of the programs that take
// commands from others (statements of corvane-remote's clients, corvane-mqtt's commands). The
// time is the caller's to give, so that what the bucket lets through can be shown without
// waiting for real time to pass.

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace corvane::common {

class TokenBucket {
 public:
  using Clock = std::chrono::steady_clock;

  // Full at the start: a burst may come at once.
  explicit TokenBucket(int perSecond = 1, int burst = 1, Clock::time_point now = Clock::now())
      : perSecond_(perSecond),
        full_(std::int64_t{burst} * kMilli),
        tokens_(full_),
        refilled_(now) {}

  // Takes one whole token when there is one; false when the rate is spent. A clock that goes
  // back gives nothing.
  bool take(Clock::time_point now = Clock::now()) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - refilled_);
    if (ms.count() > 0) {
      tokens_ = std::min(full_, tokens_ + ms.count() * perSecond_);
      // What is left of a millisecond counts towards the next take.
      refilled_ += ms;
    }
    if (tokens_ < kMilli) return false;
    tokens_ -= kMilli;
    return true;
  }

 private:
  // Tokens are counted in thousandths, so that a millisecond at a whole rate adds a whole
  // number of them and no rounding makes a token of 0.999.
  static constexpr std::int64_t kMilli = 1000;
  std::int64_t perSecond_;
  std::int64_t full_;
  std::int64_t tokens_;
  Clock::time_point refilled_;
};

}  // namespace corvane::common
