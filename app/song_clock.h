// SPDX-License-Identifier: MIT
#pragma once
// Where the playing song stands, between the receiver's song-time reports.
//
// A report gives whole seconds, so the true position lies somewhere in [elapsed, elapsed + 1)
// when it arrives. Snapping to every report would make the bar stutter back and forth by a
// fraction of a second; the clock instead runs on from its anchor and moves the anchor only
// when a report shows it outside that window. A report whose length differs, or a position
// far from the prediction, is another song (or a skip) and is taken as it stands. Between
// the end of one song and the first report of the next, the position rests at the end.

#include <QString>
#include <cstdint>

namespace corvane::radio {

class SongClock {
 public:
  // A song-time report, received at nowMs (any monotonic clock in milliseconds).
  void report(int elapsed, int duration, std::int64_t nowMs);
  // The labels changed to another song: the old position no longer holds, unless a report
  // of the new song has already arrived.
  void songChanged(std::int64_t nowMs);
  // Nothing is known (another channel, power off).
  void clear();

  bool isKnown() const { return known_; }
  // The song's length in seconds; 0 when unknown.
  int duration() const { return known_ ? duration_ : 0; }
  // Seconds played at nowMs, between 0 and the length; 0 when unknown.
  double elapsedAt(std::int64_t nowMs) const;

 private:
  double runningAt(std::int64_t nowMs) const;
  void anchor(double elapsed, std::int64_t nowMs);

  bool known_ = false;
  int duration_ = 0;
  double anchorElapsed_ = 0;
  std::int64_t anchorMs_ = 0;
  int lastReported_ = 0;
  std::int64_t lastReportMs_ = 0;
};

// Seconds as m:ss ("3:07"), or h:mm:ss from an hour on.
QString minutesSeconds(int seconds);

}  // namespace corvane::radio
