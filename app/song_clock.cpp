// SPDX-License-Identifier: MIT
#include "app/song_clock.h"

#include <algorithm>
#include <cmath>

namespace corvane::radio {

namespace {
// Further than this from the prediction, a report is another song or a skip, not drift.
constexpr double kJumpSeconds = 3.0;
// A report this fresh, this early in its song, already belongs to the song the labels name.
constexpr std::int64_t kFreshReportMs = 1500;
constexpr int kEarlySeconds = 5;
}  // namespace

void SongClock::report(int elapsed, int duration, std::int64_t nowMs) {
  if (duration <= 0 || elapsed < 0) {
    clear();
    return;
  }
  const bool sameSong = known_ && duration == duration_;
  lastReported_ = elapsed;
  lastReportMs_ = nowMs;
  duration_ = duration;
  if (!sameSong) {
    known_ = true;
    anchor(elapsed, nowMs);
    return;
  }
  const double predicted = runningAt(nowMs);
  if (std::abs(predicted - elapsed) > kJumpSeconds)
    anchor(elapsed, nowMs);
  else if (predicted < elapsed)
    anchor(elapsed, nowMs);
  else if (predicted >= elapsed + 1)
    anchor(elapsed + 0.99, nowMs);
  // Otherwise the prediction lies inside what the report allows: keep running.
}

void SongClock::songChanged(std::int64_t nowMs) {
  if (known_ && lastReported_ <= kEarlySeconds && nowMs - lastReportMs_ < kFreshReportMs) return;
  clear();
}

void SongClock::clear() {
  known_ = false;
  duration_ = 0;
}

double SongClock::elapsedAt(std::int64_t nowMs) const {
  if (!known_) return 0;
  return std::clamp(runningAt(nowMs), 0.0, static_cast<double>(duration_));
}

double SongClock::runningAt(std::int64_t nowMs) const {
  return anchorElapsed_ + static_cast<double>(nowMs - anchorMs_) / 1000.0;
}

void SongClock::anchor(double elapsed, std::int64_t nowMs) {
  anchorElapsed_ = elapsed;
  anchorMs_ = nowMs;
}

QString minutesSeconds(int seconds) {
  const bool negative = seconds < 0;
  int s = std::abs(seconds);
  QString text = s >= 3600
                     ? QStringLiteral("%1:%2:%3")
                           .arg(s / 3600)
                           .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(s % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
  return negative ? QLatin1Char('-') + text : text;
}

}  // namespace corvane::radio
