// SPDX-License-Identifier: MIT
// The time routines with arbitrary clock texts and seconds.
#include "fuzz/fuzz_support.h"
#include "time/clock.h"
#include "time/modtime.h"

using namespace corvane;

// Draws its values in a fixed order, then makes every call even on a short input, since Input
// hands out zeros and empty strings once exhausted. A Failure is not caught here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XMControl& control = fuzzing::liveControl();
  fuzzing::Input in(data, size);
  ScopedClock clock(in.text(12));
  Variant start = in.variant();
  Variant sec = in.variant();
  double seconds = in.real();
  control.timeDifference(start, sec);
  control.timeDifference2(start, sec);
  control.timeDifference3(start);
  control.CalcTime(seconds);
  Variant threshold = in.variant();
  control.GetProgressInformation(threshold);
  return 0;
}
