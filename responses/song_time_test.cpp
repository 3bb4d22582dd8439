// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "responses/decoder_testing.h"
#include "time/clock.h"

namespace corvane::testing {
namespace {

using modResponse::decodeMonitorSongTime;

// A 16-bit integer, unlike the times, which are doubles. The decoder tells the two apart by type,
// so a real Total of -1.0 and a missing one remain different values.
const Variant kNotAvailable(int16_t{-1});

// A payload with the six event parameters in order. Progress comes before Duration there, although
// in the payload both the flag and the bytes of Duration come first.
struct SongTimeCase {
  friend void PrintTo(const SongTimeCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::string payload;
  std::vector<Variant> expected;  // ChannelNumber, Format, Progress, Duration, Total, EndTime
  bool endTime;                   // EndTime comes from TimeDiff
};

class SongTime : public ::testing::TestWithParam<SongTimeCase> {};

TEST_P(SongTime, DeliversTimesTotalAndEndTime) {
  const SongTimeCase& c = GetParam();
  // The end time is the current clock text plus the Total, so the clock is fixed before decoding;
  // otherwise the expected times would depend on when the test runs.
  ScopedClock clock("10:00:00");
  LiveControl live;
  decodeMonitorSongTime(frameTokens(c.payload));
  auto p = live.only("respMonitorSongTime");
  // Guards the loop below, which indexes expected by the positions of p.
  ASSERT_EQ(p.size(), c.expected.size());
  // The position is added to the message, so a mismatch tells which of the six parameters differs.
  for (size_t i = 0; i < p.size(); ++i) EXPECT_VARIANT(p[i], c.expected[i]) << i;
  // The decoder reports nothing itself; storing a negative remainder as a time text does.
  for (const auto& e : live.recorder.errors()) EXPECT_EQ(e.params[2], Variant("CalculateTime"));
}

// Behind the code come channel, format, the flags for duration and progress, then two bytes for
// each time. BothAvailable has 00 B4 = 180 and 00 3C = 60, a Total of 120 seconds and an end at
// 10:02:00. In SumOfTwoBytes, 01 2C is 1 + 44 = 45 and FF FF is 510, so the Total is -465 seconds,
// 7:45 before ten, or 09:52:15. If either time is absent, the Total and the end time are absent
// too, while the other time is still delivered.
INSTANTIATE_TEST_SUITE_P(
    Responses, SongTime,
    ::testing::Values(SongTimeCase{"BothAvailable",
                                   "D6 07 00 01 01 00 B4 00 3C",
                                   {Variant(7.0), Variant(0.0), Variant(60.0), Variant(180.0),
                                    Variant(120.0), Variant("10:02:00")},
                                   true},
                      // A time is the sum of its two bytes, not a 16-bit number.
                      SongTimeCase{"SumOfTwoBytes",
                                   "D6 07 00 01 01 01 2C FF FF",
                                   {Variant(7.0), Variant(0.0), Variant(510.0), Variant(45.0),
                                    Variant(-465.0), Variant("09:52:15")},
                                   true},
                      SongTimeCase{"ProgressBeyondDuration",
                                   "D6 07 00 01 01 00 28 00 64",
                                   {Variant(7.0), Variant(0.0), Variant(100.0), Variant(40.0),
                                    Variant(-60.0), Variant("09:59:00")},
                                   true},
                      // A Total of exactly -1 is a real difference, yet has no end time.
                      SongTimeCase{"TotalOfMinusOneHasNoEndTime",
                                   "D6 07 00 01 01 00 63 00 64",
                                   {Variant(7.0), Variant(0.0), Variant(100.0), Variant(99.0),
                                    Variant(-1.0), kNotAvailable},
                                   false},
                      SongTimeCase{"ProgressAbsent",
                                   "D6 07 03 01 00 00 B4 00 3C",
                                   {Variant(7.0), Variant(3.0), kNotAvailable, Variant(180.0),
                                    kNotAvailable, kNotAvailable},
                                   false},
                      SongTimeCase{"DurationAbsent",
                                   "D6 07 00 00 01 00 B4 00 3C",
                                   {Variant(7.0), Variant(0.0), Variant(60.0), kNotAvailable,
                                    kNotAvailable, kNotAvailable},
                                   false},
                      // Without progress its bytes are not read, so the frame may end before them.
                      SongTimeCase{"ProgressAbsentShortFrame",
                                   "D6 07 00 01 00 00 B4",
                                   {Variant(7.0), Variant(0.0), kNotAvailable, Variant(180.0),
                                    kNotAvailable, kNotAvailable},
                                   false},
                      // The last progress byte is the empty last token and reads as 0.
                      SongTimeCase{"LastByteIsTheEmptyToken",
                                   "D6 07 00 01 01 00 B4 3C",
                                   {Variant(7.0), Variant(0.0), Variant(60.0), Variant(180.0),
                                    Variant(120.0), Variant("10:02:00")},
                                   true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SongTimeShort, AByteBeyondTheFrameFailsWithoutEvent) {
  LiveControl live;
  // Both times are flagged as available, but the frame ends after the duration B4. The first
  // progress byte is the empty last token and the second, at offset 7, is beyond the list.
  EXPECT_THROW(decodeMonitorSongTime(frameTokens("D6 07 00 01 01 00 B4")), Failure);
  // The format falls on the empty token and reads as 0; the progress flag at offset 3 is then the
  // first read that fails.
  EXPECT_THROW(decodeMonitorSongTime(frameTokens("D6 07")), Failure);
  // Checks the whole recording, not one event name, so neither the song-time event nor any other
  // may appear.
  EXPECT_TRUE(live.recorder.events.empty());
}

}  // namespace
}  // namespace corvane::testing
