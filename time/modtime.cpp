// SPDX-License-Identifier: MIT
#include "time/modtime.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "automation/conversions.h"
#include "automation/failure.h"
#include "control/xmcontrol_internal.h"
#include "time/clock.h"

namespace corvane::modTime {
namespace {

// A field text with a "0" in front when it has exactly one character.
std::string padded(std::string text) {
  if (text.size() == 1) text.insert(text.begin(), '0');
  return text;
}

std::vector<std::string> splitFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t colon = text.find(':', start);
    fields.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) return fields;
    start = colon + 1;
  }
}

// Clock seconds of the first three fields; further fields are ignored.
double clockSecondsOfFields(const std::vector<std::string>& fields) {
  if (fields.size() < 3) throw subscriptOutOfRange("a clock text has three fields");
  double v[3];
  for (int i = 0; i < 3; ++i) {
    auto n = parseNumber(fields[i]);
    if (!n) throw typeMismatch("\"" + fields[i].substr(0, 16) + "\" is not a number");
    v[i] = *n;
  }
  return 60 * (60 * v[0]) + 60 * v[1] + v[2];
}

// The split and the field reading are two statements of each routine: a start value without a
// text form fails both, and what a failed step should have produced stays 0.
double clockSecondsOf(ResumeNext& step, const Variant& clock) {
  std::vector<std::string> fields;
  step([&] { fields = splitFields(textOf(clock)); });
  double seconds = 0;
  step([&] { seconds = clockSecondsOfFields(fields); });
  return seconds;
}

double currentClockSeconds(ResumeNext& step) {
  return clockSecondsOf(step, Variant(currentClockText()));
}

}  // namespace

std::string CalculateTime(const double& seconds) {
  ResumeNext step = liveResumeNext(source::CalculateTime);
  const double t = seconds;
  const double hours = std::floor(t / 60 / 60);
  int32_t minutes = 0;
  int32_t secs = 0;
  // Minutes are truncated, seconds rounded; the rounding is not carried into the minutes.
  step([&] { minutes = toI4(Variant(std::floor(t / 60))) % 60; });
  step([&] {
    int32_t remainder = toI4(Variant(t)) % 60;
    if (remainder < 0) throw overflow("a negative number of seconds does not fit a byte");
    secs = remainder;
  });
  std::string minutesText = padded(std::to_string(minutes));
  std::string secondsText = padded(std::to_string(secs));
  std::string hoursText = padded(formatDouble(hours));
  return hoursText + ":" + minutesText + ":" + secondsText;
}

Variant TimeDiff(const Variant& startTime, const Variant& sec) {
  ResumeNext step = liveResumeNext(source::TimeDiff);
  const double start = clockSecondsOf(step, startTime);
  double total = 0;
  step([&] { total = start + toR8(sec); });
  return Variant(CalculateTime(total));
}

Variant TimeDiff2(const Variant& startTime, const Variant& sec) {
  ResumeNext step = liveResumeNext(source::TimeDiff2);
  const double start = clockSecondsOf(step, startTime);
  double end = 0;
  step([&] { end = start + toR8(sec); });
  const double now = currentClockSeconds(step);
  return Variant(end - now);
}

Variant TimeDiff3(const Variant& startTime) {
  ResumeNext step = liveResumeNext(source::TimeDiff3);
  const double start = clockSecondsOf(step, startTime);
  const double now = currentClockSeconds(step);
  return Variant(CalculateTime(now - start));
}

}  // namespace corvane::modTime

namespace corvane {

Variant XMControl::timeDifference(Variant& startTime, Variant& sec) {
  return modTime::TimeDiff(startTime, sec);
}
Variant XMControl::timeDifference2(Variant& startTime, Variant& sec) {
  return modTime::TimeDiff2(startTime, sec);
}
Variant XMControl::timeDifference3(Variant& startTime) {
  return modTime::TimeDiff3(startTime);
}
Variant XMControl::CalcTime(double& time) {
  return Variant(modTime::CalculateTime(time));
}

}  // namespace corvane
