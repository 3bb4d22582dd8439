#include "time/clock.h"

#include <ctime>

namespace corvane {
namespace {
thread_local std::optional<std::string> tClockOverride;
}

std::string currentClockText() {
  if (tClockOverride) return *tClockOverride;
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
