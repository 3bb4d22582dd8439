// SPDX-License-Identifier: MIT
#pragma once
// A token bucket: a burst at once, then a steady rate. The clock is the caller's to give, so
// that what the bucket lets through can be shown without waiting for real time to pass.

#include <QElapsedTimer>
#include <algorithm>
#include <functional>

namespace corvane::mqtt {

class TokenBucket {
 public:
  // Milliseconds on a clock that never goes back.
  using Clock = std::function<qint64()>;

  TokenBucket(int perSecond, int burst, Clock clock = {})
      : perSecond_(perSecond),
        full_(qint64{burst} * kMilli),
        tokens_(full_),
        clock_(std::move(clock)) {
    if (!clock_) {
      elapsed_.start();
      clock_ = [this] { return elapsed_.elapsed(); };
    }
    last_ = clock_();
  }
  TokenBucket(const TokenBucket&) = delete;
  TokenBucket& operator=(const TokenBucket&) = delete;

  // Takes one whole token if there is one.
  bool take() {
    const qint64 now = clock_();
    tokens_ = std::min(full_, tokens_ + (now - last_) * perSecond_);
    last_ = now;
    if (tokens_ >= kMilli) {
      tokens_ -= kMilli;
      return true;
    }
    return false;
  }

 private:
  // Tokens are counted in thousandths, so that a millisecond at a whole rate adds a whole
  // number of them and no rounding makes a token of 0.999.
  static constexpr qint64 kMilli = 1000;
  qint64 perSecond_;
  qint64 full_;
  qint64 tokens_;
  Clock clock_;
  QElapsedTimer elapsed_;
  qint64 last_ = 0;
};

}  // namespace corvane::mqtt
