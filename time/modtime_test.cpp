// SPDX-License-Identifier: MIT
#include "time/modtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/live_control.h"
#include "time/clock.h"

namespace corvane {
namespace {

using testing::LiveControlTest;

// Checks clock-text arithmetic through the control's methods and through modTime directly,
// comparing both the value returned and the sources of the ControlError reports raised on the way.
// A failed step does not stop a calculation: what it should have produced stays 0 and the rest
// goes on, so bad input still gives a value. The table cases of a test share one recorder, which
// is cleared before each.
class TimeTest : public LiveControlTest {
 protected:
  // Comparing with n copies of one source checks count and origin together; 0 expects no report.
  std::vector<std::string> sources(int n, const char* s) { return std::vector<std::string>(n, s); }
};

TEST_F(TimeTest, CalcTimeWritesHoursOfAnyWidthTruncatedMinutesAndRoundedSeconds) {
  struct Case {
    double seconds;
    const char* expected;
    int reports;
  };
  // -1 floors to hour -1 and minute -1, and its negative remainder is refused, so the seconds stay
  // 0 with one report; -3600 leaves no remainder and reports nothing. 61.5 and 62.5 both round to
  // 62, a half going to the even number.
  const Case cases[] = {
      {0, "00:00:00", 0},
      {205, "00:03:25", 0},
      {3661, "01:01:01", 0},
      {86400, "24:00:00", 0},
      {360000, "100:00:00", 0},
      {59.4, "00:00:59", 0},
      // The rounding of the seconds is not carried into the minutes.
      {59.5, "00:00:00", 0},
      {119.5, "00:01:00", 0},
      {61.5, "00:01:02", 0},
      {62.5, "00:01:02", 0},
      {-1, "-1:-1:00", 1},
      {-3600, "-1:00:00", 0},
      {-61, "-1:-2:00", 1},
      {-86380, "-24:00:00", 1},
  };
  for (const auto& c : cases) {
    rec.clear();
    double t = c.seconds;
    EXPECT_EQ(ctl.CalcTime(t), Variant(c.expected)) << c.seconds;
    EXPECT_EQ(t, c.seconds);
    EXPECT_EQ(reportSources(), sources(c.reports, "CalculateTime")) << c.seconds;
  }
  // The table checks only where a report comes from, so -1 runs again alone for its error number.
  rec.clear();
  double minusOne = -1;
  ctl.CalcTime(minusOne);
  ASSERT_EQ(rec.errors().size(), 1u);
  EXPECT_EQ(rec.errors()[0].params[0], Variant(err::kOverflow));
}

TEST_F(TimeTest, CalcTimeOfNumbersBeyondIntegersReportsAndStaysDefined) {
  const double cases[] = {1e12,
                          -1e12,
                          1e300,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
  for (double t : cases) {
    rec.clear();
    std::string text = modTime::CalculateTime(t);
    EXPECT_FALSE(text.empty()) << t;
    EXPECT_FALSE(rec.errors().empty()) << t;
    for (const auto& s : reportSources()) EXPECT_EQ(s, "CalculateTime");
  }
  // Whole minutes still fit when the rounded seconds alone do not.
  rec.clear();
  // 3e9 seconds are 50000000 minutes, or 833333 hours and 20 minutes; 3e9 itself exceeds
  // 2147483647, so only the seconds fail and stay 0.
  EXPECT_EQ(modTime::CalculateTime(3e9), "833333:20:00");
  EXPECT_EQ(reportSources(), sources(1, "CalculateTime"));
}

TEST_F(TimeTest, TimeDifferenceAddsSecondsToAClockText) {
  struct Case {
    Variant start;
    Variant sec;
    const char* expected;
    std::vector<std::string> reports;
  };
  // A null start reports twice, once for the split and once for the missing fields; "" splits into
  // one empty field and reports once. "soon" fails the whole addition, so the total is 0 and not
  // 10:00:00.
  const Case cases[] = {
      {"23:59:30", Variant(int16_t{45}), "24:00:15", {}},
      {"10:00:00", Variant(int16_t{-60}), "09:59:00", {}},
      {"10:00:00:99", Variant(int16_t{30}), "10:00:30", {}},
      {"10:00:00", "30", "10:00:30", {}},
      {"10:00:00", Variant(), "10:00:00", {}},
      {"1:2:3", Variant(1.5), "01:02:04", {}},
      {"UNKNOWN", Variant(int16_t{30}), "00:00:30", {"TimeDiff"}},
      {"", Variant(int16_t{30}), "00:00:30", {"TimeDiff"}},
      {"10:xx:00", Variant(int16_t{30}), "00:00:30", {"TimeDiff"}},
      {Variant::null(), Variant(int16_t{30}), "00:00:30", {"TimeDiff", "TimeDiff"}},
      {"10:00:00", "soon", "00:00:00", {"TimeDiff"}},
      {"00:00:10", Variant(int16_t{-20}), "-1:-1:00", {"CalculateTime"}},
  };
  for (const auto& c : cases) {
    rec.clear();
    Variant start = c.start, sec = c.sec;
    EXPECT_EQ(ctl.timeDifference(start, sec), Variant(c.expected)) << debugString(c.start);
    EXPECT_EQ(reportSources(), c.reports) << debugString(c.start) << " " << debugString(c.sec);
  }
}

TEST_F(TimeTest, TimeDifference2CountsTheSecondsLeftFromNow) {
  ScopedClock clock("10:01:00");
  struct Case {
    Variant start;
    Variant sec;
    double expected;
    int reports;
  };
  // The fixed clock is 36060 seconds, so 10:00:00 plus 120 leaves 36120 - 36060 = 60. A start that
  // cannot be read counts as 0, and "x" leaves the end at 0.
  const Case cases[] = {
      {"10:00:00", Variant(int16_t{120}), 60, 0},
      {"09:00:00", Variant(int16_t{120}), -3540, 0},
      {"10:00:00", Variant(0.5), -59.5, 0},
      {"UNKNOWN", Variant(int16_t{120}), 120 - 36060, 1},
      {"10:00:00", "x", -36060, 1},
      {Variant::null(), Variant(int16_t{60}), 60 - 36060, 2},
  };
  for (const auto& c : cases) {
    rec.clear();
    Variant start = c.start, sec = c.sec;
    EXPECT_EQ(ctl.timeDifference2(start, sec), Variant(c.expected)) << debugString(c.start);
    EXPECT_EQ(reportSources(), sources(c.reports, "TimeDiff2")) << debugString(c.start);
  }
}

TEST_F(TimeTest, TimeDifference3GivesThePassedTime) {
  struct Case {
    const char* clock;
    Variant start;
    const char* expected;
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {"10:01:05", "10:00:00", "00:01:05", {}},
      {"10:01:05", "10:01:05", "00:00:00", {}},
      // No wrap at midnight.
      {"00:00:10", "23:59:50", "-24:00:00", {"CalculateTime"}},
      {"10:01:05", "", "10:01:05", {"TimeDiff3"}},
      {"10:01:05", Variant::null(), "10:01:05", {"TimeDiff3", "TimeDiff3"}},
  };
  for (const auto& c : cases) {
    rec.clear();
    ScopedClock clock(c.clock);
    Variant start = c.start;
    EXPECT_EQ(ctl.timeDifference3(start), Variant(c.expected)) << debugString(c.start);
    EXPECT_EQ(reportSources(), c.reports) << debugString(c.start);
  }
}

TEST(TimeWithoutLiveControl, ReportsAreDropped) {
  // The result must not depend on a live control, so none may be left over from another test here.
  ASSERT_EQ(gXMControl, nullptr);
  EXPECT_EQ(modTime::CalculateTime(-1), "-1:-1:00");
  EXPECT_EQ(modTime::TimeDiff(Variant::null(), Variant("x")), Variant("00:00:00"));
}

}  // namespace
}  // namespace corvane
