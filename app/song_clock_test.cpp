// SPDX-License-Identifier: MIT
#include "app/song_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::radio {
namespace {

struct Report {
  std::int64_t atMs;
  int elapsed;
  int duration;
};

// Feeds reports in order; returns the position at a later moment.
double positionAfter(const std::vector<Report>& reports, std::int64_t atMs) {
  SongClock clock;
  for (const Report& r : reports) clock.report(r.elapsed, r.duration, r.atMs);
  return clock.elapsedAt(atMs);
}

TEST(SongClock, RunsOnFromTheReportedPositionNotFromTheReport) {
  // 111 of 243 seconds reported: half a minute later the song is at 141, not at 30.
  EXPECT_DOUBLE_EQ(positionAfter({{1000, 111, 243}}, 31'000), 141.0);
}

TEST(SongClock, ReportsInsideTheirSecondLeaveThePositionSmooth) {
  struct Case {
    const char* what;
    std::vector<Report> reports;
    std::int64_t atMs;
    double expected;
  };
  const Case cases[] = {
      // Reports a second apart, each arriving a little late: no step back.
      {"steady reports", {{0, 10, 200}, {1300, 11, 200}, {2200, 12, 200}}, 2500, 12.5},
      // A report behind the prediction moves the clock up to it.
      {"late clock", {{0, 10, 200}, {1000, 13, 200}}, 1500, 13.5},
      // A report ahead by more than its second pulls the clock back to the end of it.
      {"fast clock", {{0, 10, 200}, {3000, 11, 200}}, 3000, 11.99},
      // Far from the prediction: a skip, taken as it stands.
      {"skip", {{0, 10, 200}, {1000, 90, 200}}, 1000, 90.0},
      // Another length is another song.
      {"next song", {{0, 180, 181}, {2000, 0, 240}}, 2500, 0.5},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(positionAfter(c.reports, c.atMs), c.expected, 1e-9) << c.what;
}

TEST(SongClock, RestsAtTheEndUntilTheNextSongIsReported) {
  SongClock clock;
  clock.report(240, 243, 0);
  EXPECT_DOUBLE_EQ(clock.elapsedAt(10'000), 243.0);
  clock.report(1, 187, 11'000);
  EXPECT_DOUBLE_EQ(clock.elapsedAt(11'500), 1.5);
  EXPECT_EQ(clock.duration(), 187);
}

TEST(SongClock, NewLabelsForgetTheOldSongButNotAFreshReportOfTheNewOne) {
  SongClock clock;
  clock.report(200, 243, 0);
  clock.songChanged(5000);
  EXPECT_FALSE(clock.isKnown());
  EXPECT_EQ(clock.elapsedAt(6000), 0.0);

  // The new song's first report came just before its labels.
  clock.report(0, 187, 10'000);
  clock.songChanged(10'400);
  ASSERT_TRUE(clock.isKnown());
  EXPECT_DOUBLE_EQ(clock.elapsedAt(11'000), 1.0);
}

TEST(SongClock, AnUnknownTimeIsNoPosition) {
  SongClock clock;
  EXPECT_FALSE(clock.isKnown());
  clock.report(10, 0, 0);
  EXPECT_FALSE(clock.isKnown());
  clock.report(10, 200, 0);
  clock.report(-1, 200, 500);
  EXPECT_FALSE(clock.isKnown());
  EXPECT_EQ(clock.duration(), 0);
}

TEST(SongClock, MinutesAndSeconds) {
  const std::pair<int, const char*> cases[] = {{0, "0:00"},   {7, "0:07"},     {111, "1:51"},
                                               {243, "4:03"}, {3599, "59:59"}, {3600, "1:00:00"},
                                               {-5, "-0:05"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(minutesSeconds(seconds), text) << seconds;
}

}  // namespace
}  // namespace corvane::radio
