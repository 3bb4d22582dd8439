// SPDX-License-Identifier: MIT
#pragma once
// modTime: clock texts and seconds since midnight, with no date and no wrap at midnight.

#include <string>

#include "automation/variant.h"

namespace corvane::modTime {

std::string CalculateTime(const double& seconds);
Variant TimeDiff(const Variant& startTime, const Variant& sec);
Variant TimeDiff2(const Variant& startTime, const Variant& sec);
Variant TimeDiff3(const Variant& startTime);

}  // namespace corvane::modTime
