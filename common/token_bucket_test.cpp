// SPDX-License-Identifier: MIT
// The one rate limit on a clock the test moves by hand.

#include "common/token_bucket.h"

#include <gtest/gtest.h>

#include <QtGlobal>
#include <vector>

namespace corvane::common {
namespace {

using std::chrono::milliseconds;
const TokenBucket::Clock::time_point t0{};

// How many of `tries` takes in a row, at one instant, get a token.
int takenAtOnce(TokenBucket& bucket, qint64 nowMs, int tries) {
  int taken = 0;
  for (int i = 0; i < tries; ++i) taken += bucket.take(t0 + milliseconds(nowMs)) ? 1 : 0;
  return taken;
}

TEST(TokenBucket, LetsThroughTheBurstAndThenOnlyWholeTokensAtTheRate) {
  qint64 now = 1'000'000;
  TokenBucket bucket(5, 10, t0 + milliseconds(now));
  // Full at the start: the burst, not one more.
  EXPECT_EQ(takenAtOnce(bucket, now, 50), 10);

  struct Step {
    qint64 advanceMs;  // the clock moves this far, then the bucket is tried until it refuses
    int taken;
  };
  // At 5 a second a token takes 200 ms; a part of one lets nothing through.
  const std::vector<Step> steps{
      {1, 0},        // 0.005 of a token
      {99, 0},       // 0.5 of a token
      {99, 0},       // 0.995
      {1, 1},        // one whole token
      {150, 0},      // 0.75
      {50, 1},       // 1.0 again
      {600, 3},      // three
      {399, 1},      // 1.995: one, and most of the next stays
      {1, 1},        // which the next millisecond completes
      {60'000, 10},  // a long rest fills the bucket to its burst only
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    now += steps[i].advanceMs;
    EXPECT_EQ(takenAtOnce(bucket, now, 50), steps[i].taken) << "step " << i;
  }
}

TEST(TokenBucket, TheBurstAndRateAreTheOnesGiven) {
  struct Case {
    int perSecond;
    int burst;
    int atOnce;
    qint64 msForOne;
  };
  for (const Case& c : std::vector<Case>{{5, 10, 10, 200}, {1, 3, 3, 1000}, {20, 1, 1, 50}}) {
    qint64 now = 0;
    TokenBucket bucket(c.perSecond, c.burst, t0 + milliseconds(now));
    EXPECT_EQ(takenAtOnce(bucket, now, 100), c.atOnce) << c.burst;
    now += c.msForOne - 1;
    EXPECT_FALSE(bucket.take(t0 + milliseconds(now))) << c.perSecond;
    now += 1;
    EXPECT_TRUE(bucket.take(t0 + milliseconds(now))) << c.perSecond;
    EXPECT_FALSE(bucket.take(t0 + milliseconds(now))) << c.perSecond;
  }
}

}  // namespace
}  // namespace corvane::common
