// SPDX-License-Identifier: MIT
#pragma once
// What the fan-out benchmarks share: the times of one round's copies, from the moment the
// receiver's frame was written to each copy's arrival, and their percentiles.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace corvane::bench {

class FanOutTimes {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes one round: the frame went out at `sent`, each copy arrived at its time.
  void addRound(Clock::time_point sent, const std::vector<Clock::time_point>& arrived) {
    double slowest = 0;
    for (const auto& t : arrived) {
      const double us = std::chrono::duration<double, std::micro>(t - sent).count();
      each_.push_back(us);
      slowest = std::max(slowest, us);
    }
    last_.push_back(slowest);
  }

  void print() const {
    std::printf("every copy:         p50 %.0f us, p99 %.0f us\n", percentile(each_, 0.5),
                percentile(each_, 0.99));
    std::printf("last copy of each:  p50 %.0f us, p99 %.0f us\n", percentile(last_, 0.5),
                percentile(last_, 0.99));
  }

 private:
  static double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
  }

  std::vector<double> each_;
  std::vector<double> last_;
};

}  // namespace corvane::bench
