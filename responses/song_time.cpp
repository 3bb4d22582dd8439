// SPDX-License-Identifier: MIT
// The song-time report of a monitored channel.
#include "responses/handlers.h"
#include "responses/layout.h"
#include "time/clock.h"
#include "time/modtime.h"

namespace corvane::modResponse {

using namespace layout;

namespace {

// A time field: two bytes whose values are added, not a 16-bit number, and the byte that
// says whether the receiver knows it.
struct TimeField {
  int first;
  int availability;
};

constexpr struct {
  int channel = 0;
  int format = 1;
  TimeField duration{4, 2};
  TimeField progress{6, 3};
} kMonitorSongTime;

Variant timeAt(const TokenList& tokens, TimeField field) {
  if (byteAt(tokens, field.availability) == 0) return notAvailable();
  return Variant(byteAt(tokens, field.first) + byteAt(tokens, field.first + 1));
}

}  // namespace

void decodeMonitorSongTime(TokenList tokens) {
  const auto& at = kMonitorSongTime;
  Variant ChannelNumber(byteAt(tokens, at.channel));
  Variant Format(byteAt(tokens, at.format));
  Variant Progress = timeAt(tokens, at.progress);
  Variant Duration = timeAt(tokens, at.duration);
  Variant Total = notAvailable();
  if (Progress.type() == VarType::R8 && Duration.type() == VarType::R8)
    Total = Variant(Duration.r8() - Progress.r8());
  // A Total of -1 has no end time, also when it is a real difference of one second.
  Variant EndTime = notAvailable();
  if (Total.type() == VarType::R8 && Total.r8() != -1)
    EndTime = modTime::TimeDiff(Variant(currentClockText()), Total);
  raiseOnLive([&](XMControlPrivate& c) {
    c.RaiseRespMonitorSongTime(ChannelNumber, Format, Progress, Duration, Total, EndTime);
  });
}

}  // namespace corvane::modResponse
