// SPDX-License-Identifier: MIT
#pragma once
// The local clock as the control reads it: the time of day as hh:mm:ss.
// Each thread can fix its clock, so that tests and scripted hosts run reproducibly.

#include <optional>
#include <string>

namespace corvane {

// The fixed clock of a whole process, when set: CORVANE_CLOCK=HH:MM:SS.
inline constexpr const char* kClockVariable = "CORVANE_CLOCK";

std::string currentClockText();
void setClockOverride(std::optional<std::string> hhmmss);

// Fixes the clock of this thread for a scope.
class ScopedClock {
 public:
  explicit ScopedClock(std::string hhmmss) { setClockOverride(std::move(hhmmss)); }
  ~ScopedClock() { setClockOverride(std::nullopt); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace corvane
