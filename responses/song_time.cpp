// SPDX-License-Identifier: MIT
// The song-time report of a monitored channel.
#include "responses/handlers.h"
#include "responses/layout.h"
#include "time/clock.h"
#include "time/modtime.h"

namespace corvane::modResponse {

using namespace layout;

namespace {

// A time field is the sum of its two byte values, not a 16-bit number.
Variant timeField(const TokenList& tokens, int availabilityOffset, int firstOffset) {
  if (byteAt(tokens, availabilityOffset) == 0) return notAvailable();
  return Variant(byteAt(tokens, firstOffset) + byteAt(tokens, firstOffset + 1));
}

}  // namespace

void decodeMonitorSongTime(TokenList tokens) {
  Variant ChannelNumber(byteAt(tokens, 1));
  Variant Format(byteAt(tokens, 2));
  Variant Progress = timeField(tokens, 4, 7);
  Variant Duration = timeField(tokens, 3, 5);
  Variant Total = notAvailable();
  if (Progress.type() == VarType::R8 && Duration.type() == VarType::R8)
    Total = Variant(Duration.r8() - Progress.r8());
  Variant EndTime = notAvailable();
  if (Total.type() == VarType::R8) EndTime = modTime::TimeDiff(Variant(currentClockText()), Total);
  raiseOnLive([&](XMControl& c) {
    c.RaiseRespMonitorSongTime(ChannelNumber, Format, Progress, Duration, Total, EndTime);
  });
}

}  // namespace corvane::modResponse
