// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "automation/dispatch.h"
#include "tests/support/live_control.h"
#include "time/clock.h"

namespace corvane {
namespace {

using modGlobalVar::RadioState;
using testing::LiveControlTest;

// Checks the song progress event by storing song values in RadioState, fixing the clock and
// calling GetProgressInformation. The first tests compare the six values handed out and the
// reports raised before them. The later ones install a handler that assigns to the parameters or
// starts another song during the event, and then read back which times ended up stored.
const Variant kUnknown("UNKNOWN");

class ProgressTest : public LiveControlTest {
 protected:
  // Start and end are the same for every total: the end time is only handed out and takes no part
  // in the figures, so a total of 90 need not agree with it.
  void songStarted(int16_t totalSec) {
    RadioState.CurrentSongStartTime = "10:00:00";
    RadioState.CurrentSongEndTime = "10:02:00";
    RadioState.CurrentSongTotalSec = totalSec;
  }
  // The values of the one ProgressInformation event.
  std::vector<Variant> progress() const {
    auto events = rec.named("ProgressInformation");
    EXPECT_EQ(events.size(), 1u);
    // The size check above does not end the test, so without an event an empty list goes on to
    // fail the caller's comparison.
    return events.empty() ? std::vector<Variant>{} : events[0].params;
  }
};

TEST_F(ProgressTest, FiguresAtAFixedClock) {
  struct Case {
    const char* clock;
    int16_t totalSec;
    Variant threshold;
    Variant secondsLeft;
    Variant percent;
    const char* progressed;
    std::vector<std::string> reports;
  };
  // With 90 seconds at 10:01:00, 30 are left: 100 * 30 / 90 floors to 33, giving 67 percent. Past
  // the end the seconds left turn negative and the percentage exceeds 100. The total must be
  // greater than the threshold, so 100 against 100 stays UNKNOWN; a null threshold does too,
  // without a report.
  const Case cases[] = {
      {"10:01:00", 120, Variant(int16_t{100}), Variant(60.0), Variant(50.0), "00:01:00", {}},
      {"10:03:00", 120, Variant(int16_t{100}), Variant(-60.0), Variant(150.0), "00:03:00", {}},
      {"10:02:00", 120, Variant(int16_t{100}), Variant(0.0), Variant(100.0), "00:02:00", {}},
      {"10:01:00", 90, Variant(int16_t{100}), kUnknown, kUnknown, "00:01:00", {}},
      {"10:01:00", 90, Variant(int16_t{60}), Variant(30.0), Variant(67.0), "00:01:00", {}},
      {"10:01:00", 100, Variant(int16_t{100}), kUnknown, kUnknown, "00:01:00", {}},
      {"10:01:00", -1, Variant(int16_t{100}), kUnknown, kUnknown, "00:01:00", {}},
      {"10:01:00", 120, "50", Variant(60.0), Variant(50.0), "00:01:00", {}},
      {"10:01:00", 90, "100", kUnknown, kUnknown, "00:01:00", {}},
      {"10:01:00", 120, Variant(), Variant(60.0), Variant(50.0), "00:01:00", {}},
      {"10:01:00", 120, Variant::null(), kUnknown, kUnknown, "00:01:00", {}},
      // A threshold that is no number counts as passed.
      {"10:01:00",
       90,
       "lots",
       Variant(30.0),
       Variant(67.0),
       "00:01:00",
       {"GetProgressInformation"}},
      // Only a negative threshold lets a total of 0 reach the division.
      {"10:01:00",
       0,
       Variant(int16_t{-5}),
       Variant(-60.0),
       Variant(),
       "00:01:00",
       {"GetProgressInformation"}},
  };
  for (const auto& c : cases) {
    RadioState = {};
    rec.clear();
    songStarted(c.totalSec);
    ScopedClock clock(c.clock);
    Variant threshold = c.threshold;
    ctl.GetProgressInformation(threshold);
    const std::vector<Variant> expected = {Variant(c.clock),    c.secondsLeft,
                                           c.percent,           Variant(c.progressed),
                                           Variant("10:00:00"), Variant("10:02:00")};
    EXPECT_EQ(progress(), expected)
        << c.clock << " " << c.totalSec << " " << debugString(c.threshold);
    EXPECT_EQ(reportSources(), c.reports) << c.totalSec << " " << debugString(c.threshold);
    // The threshold is passed by reference and must come back unchanged.
    EXPECT_EQ(threshold, c.threshold);
  }
  // Reads what the last table case left in the recorder, so the case with a total of 0 must stay
  // last.
  ASSERT_EQ(rec.errors().size(), 1u);
  EXPECT_EQ(rec.errors()[0].params[0], Variant(err::kDivisionByZero));
}

TEST_F(ProgressTest, BeforeAnySongTimeTheStartIsReportedOnceAndTheClockIsThePassedTime) {
  ScopedClock clock("10:01:00");
  std::vector<Variant*> omitted = {nullptr};
  invoke(ctl, dispid::GetProgressInformation, MemberKind::Method, omitted);
  // UNKNOWN seconds left mean the start is read only for the passed time, hence a single report.
  // It comes first because the figures are worked out before the event is raised. The unreadable
  // start counts as 0, which makes the passed time equal to the clock.
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.events[0].name, "ControlError");
  EXPECT_EQ(rec.events[0].params[2], Variant("TimeDiff3"));
  EXPECT_EQ(rec.events[1].name, "ProgressInformation");
  const std::vector<Variant> expected = {Variant("10:01:00"), kUnknown,    kUnknown,
                                         Variant("10:01:00"), Variant(""), Variant("")};
  EXPECT_EQ(rec.events[1].params, expected);
}

TEST_F(ProgressTest, HandlerAssignmentsToStartAndEndChangeTheStoredTimes) {
  songStarted(120);
  ScopedClock clock("10:01:00");
  RadioState.CurrentSongTotalTime = "00:02:00";
  // Positions 4 and 5 are the start and end, which are written back as text, so the number -1 is
  // stored as "-1". Position 1, the seconds left, is not stored anywhere.
  rec.handler = [](int32_t id, std::span<Variant* const> params) {
    if (id != eventid::ProgressInformation) return;
    *params[4] = Variant("09:59:00");
    *params[5] = Variant(int16_t{-1});
    *params[1] = Variant("ignored");
  };
  Variant threshold(int16_t{100});
  ctl.GetProgressInformation(threshold);
  EXPECT_EQ(ctl.getCurrentSongStartTime(), Variant("09:59:00"));
  EXPECT_EQ(ctl.getCurrentSongEndTime(), Variant("-1"));
  EXPECT_EQ(ctl.getCurrentSongTotalSec(), Variant(int16_t{120}));
  EXPECT_EQ(ctl.getCurrentSongTotalTime(), Variant("00:02:00"));
  EXPECT_TRUE(rec.errors().empty());
}

TEST_F(ProgressTest, ASongThatStartsWhileTheHandlerRunsKeepsItsStoredTimes) {
  songStarted(120);
  ScopedClock clock("10:05:00");
  // The first pass assigns nothing, so the new song's times must survive; the second assigns only
  // the end, which alone replaces the new song's value. The new end is 10:05:00 plus 190 seconds,
  // 10:08:10.
  for (bool assignsEnd : {false, true}) {
    SCOPED_TRACE(assignsEnd);
    rec.handler = [&](int32_t id, std::span<Variant* const> params) {
      if (id != eventid::ProgressInformation) return;
      Variant channel("25"), format(int16_t{1}), progress(int16_t{10}), duration(int16_t{200});
      Variant total(190.0), end("10:08:10");
      internals(ctl).RaiseRespMonitorSongTime(channel, format, progress, duration, total, end);
      if (assignsEnd) *params[5] = Variant("10:09:00");
    };
    Variant threshold(int16_t{100});
    ctl.GetProgressInformation(threshold);
    EXPECT_EQ(ctl.getCurrentSongStartTime(), Variant("10:05:00"));
    EXPECT_EQ(ctl.getCurrentSongEndTime(), Variant(assignsEnd ? "10:09:00" : "10:08:10"));
    EXPECT_EQ(ctl.getCurrentSongTotalSec(), Variant(int16_t{190}));
  }
}

}  // namespace
}  // namespace corvane
