#include "time/modtime.h"

#include "automation/failure.h"
#include "control/xmcontrol.h"

namespace corvane::modTime {

std::string CalculateTime(const double&) {
  throw notImplemented("CalculateTime");
}
Variant TimeDiff(const Variant&, const Variant&) {
  throw notImplemented("TimeDiff");
}
Variant TimeDiff2(const Variant&, const Variant&) {
  throw notImplemented("TimeDiff2");
}
Variant TimeDiff3(const Variant&) {
  throw notImplemented("TimeDiff3");
}

}  // namespace corvane::modTime

namespace corvane {

Variant XMControl::timeDifference(Variant&, Variant&) {
  throw notImplemented("timeDifference");
}
Variant XMControl::timeDifference2(Variant&, Variant&) {
  throw notImplemented("timeDifference2");
}
Variant XMControl::timeDifference3(Variant&) {
  throw notImplemented("timeDifference3");
}
Variant XMControl::CalcTime(double&) {
  throw notImplemented("CalcTime");
}

}  // namespace corvane
