// SPDX-License-Identifier: MIT
// GetProgressInformation: song progress from the stored song values and the clock.
#include <cmath>

#include "automation/conversions.h"
#include "control/radio_state.h"
#include "control/xmcontrol_internal.h"
#include "time/clock.h"

namespace corvane {

using modGlobalVar::RadioState;

void XMControl::GetProgressInformation(Variant& lowestToRegister) {
  ResumeNext step = d_->resumeNext(source::GetProgressInformation);
  Variant CurrentTime, SecondsLeft, ProgressedTimeProgressPercent, ProgressedTime;
  Variant totalSec(RadioState.CurrentSongTotalSec);
  // The event hands out the stored start and end times themselves: what a handler assigns to
  // them is written back below. Only an assignment is: a song that starts while the handler
  // runs stores its own times, which the ones handed out must not overwrite.
  const Variant handedStart(RadioState.CurrentSongStartTime);
  const Variant handedEnd(RadioState.CurrentSongEndTime);
  Variant startTime(handedStart);
  Variant EndTime(handedEnd);

  // A threshold that cannot be compared resumes inside the body, as if it had been passed.
  if (step.test([&] {
        std::optional<int> order = compareValues(totalSec, lowestToRegister);
        return order && *order > 0;
      })) {
    step([&] { SecondsLeft = timeDifference2(startTime, totalSec); });
    step([&] {
      const double total = toR8(totalSec);
      if (total == 0) throw divisionByZero();
      ProgressedTimeProgressPercent = 100 - std::floor(100 * (toR8(SecondsLeft) / total));
    });
  } else {
    SecondsLeft = Variant("UNKNOWN");
    ProgressedTimeProgressPercent = Variant("UNKNOWN");
  }
  step([&] { ProgressedTime = timeDifference3(startTime); });
  step([&] { CurrentTime = Variant(currentClockText()); });
  d_->raiseEvent(eventid::ProgressInformation,
                 {&CurrentTime, &SecondsLeft, &ProgressedTimeProgressPercent, &ProgressedTime,
                  &startTime, &EndTime});
  if (!(startTime == handedStart))
    step([&] { RadioState.CurrentSongStartTime = textOf(startTime); });
  if (!(EndTime == handedEnd)) step([&] { RadioState.CurrentSongEndTime = textOf(EndTime); });
}

}  // namespace corvane
