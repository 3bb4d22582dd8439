// SPDX-License-Identifier: MIT
#pragma once
// So many a second, and at most so many at once: the one rate limit of the programs that take
// commands from others (statements of corvane-remote's clients, corvane-mqtt's commands).

#include <algorithm>
#include <chrono>

namespace corvane::common {

class TokenBucket {
 public:
  using Clock = std::chrono::steady_clock;

  // Full at the start: a burst may come at once.
  explicit TokenBucket(double perSecond = 1, double burst = 1, Clock::time_point now = Clock::now())
      : perSecond_(perSecond), burst_(burst), tokens_(burst), refilled_(now) {}

  // Takes one when there is one; false when the rate is spent.
  bool take(Clock::time_point now = Clock::now()) {
    const double seconds = std::chrono::duration<double>(now - refilled_).count();
    tokens_ = std::min(burst_, tokens_ + std::max(seconds, 0.0) * perSecond_);
    refilled_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
  }

 private:
  double perSecond_;
  double burst_;
  double tokens_;
  Clock::time_point refilled_;
};

}  // namespace corvane::common
