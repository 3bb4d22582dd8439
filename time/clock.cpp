// SPDX-License-Identifier: MIT
#include "time/clock.h"

#include <cstdlib>
#include <ctime>

namespace corvane {
namespace {
thread_local std::optional<std::string> tClockOverride;
}

std::string currentClockText() {
  if (tClockOverride) return *tClockOverride;
  // A host that reaches the control only by ProgID fixes its clock through the environment.
  if (const char* fixed = std::getenv(kClockVariable)) return fixed;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return buf;
}

void setClockOverride(std::optional<std::string> hhmmss) {
  tClockOverride = std::move(hhmmss);
}

}  // namespace corvane
