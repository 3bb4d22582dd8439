// SPDX-License-Identifier: MIT
// The raising routines: each raises its event first and stores into RadioState after.
// The stores install no handler: a failing store ends the routine and passes the failure on.
#include <array>
#include <string_view>

#include "automation/conversions.h"
#include "control/radio_state.h"
#include "control/xmcontrol_internal.h"
#include "time/clock.h"
#include "time/modtime.h"

namespace corvane {

namespace e = eventid;
using modGlobalVar::RadioState;

namespace {

// Turns responses into events and, for some of them, into updates of the state the accessors read.
// The arguments go to the event's handlers by pointer, so a store that follows takes whatever the
// handlers left in them, while a handler that asks the accessors still gets the previous values.
// Stores run field by field with no rollback: when a conversion fails, the fields before it keep
// their new values and those after it their old ones. Only the state of the raising thread
// changes.
constexpr std::array<std::string_view, 2> kRefusedChange = {modResponse::kChannelDoesNotExist,
                                                            modResponse::kNotSubscribed};

// Compares whole texts, so the text "25" gives false, and so does anything that is not a string,
// such as the number 25 or Null.
bool isRefusedChange(const Variant& channelNumber) {
  if (channelNumber.type() != VarType::Str) return false;
  for (std::string_view text : kRefusedChange)
    if (channelNumber.str() == text) return true;
  return false;
}

}  // namespace

void XMControlPrivate::RaiseRespPoweredOn(Variant& XMID, Variant& RX_Version, Variant& RX_Date,
                                          Variant& CBM_Version, Variant& CBM_Date,
                                          Variant& LastDoing, Variant& LastAudioService) {
  // Handlers find the values by position, so the order of this list must be that of the event's
  // parameters.
  raiseEvent(e::respPoweredOn, {&XMID, &RX_Version, &RX_Date, &CBM_Version, &CBM_Date, &LastDoing,
                                &LastAudioService});
}
void XMControlPrivate::RaiseRespGetChipsetInfo(Variant& CBM_Version, Variant& CBM_Date,
                                               Variant& XMSTK_Version, Variant& XMSTK_Date,
                                               Variant& SDEC_Version, Variant& SDEC_Date) {
  raiseEvent(e::respGetChipsetInfo,
             {&CBM_Version, &CBM_Date, &XMSTK_Version, &XMSTK_Date, &SDEC_Version, &SDEC_Date});
}
void XMControlPrivate::RaiseRespPoweredOff() {
  raiseEvent(e::respPoweredOff, {});
}
void XMControlPrivate::RaiseRespChannelChanged(Variant& ChannelNumber, Variant& Conflict,
                                               Variant& Channel1, Variant& Channel2) {
  raiseEvent(e::respChannelChanged, {&ChannelNumber, &Conflict, &Channel1, &Channel2});
  // Without this return leadingI2 would make 0 of a refusal, as it does of "abc", and the channel
  // still playing would be forgotten.
  if (isRefusedChange(ChannelNumber)) return;
  // An Empty value stores 0 and "25" stores 25. The number 40000 overflows and Null fails; both
  // leave the old channel in place, with the event already raised.
  RadioState.CurrentChannelNumber = leadingI2(ChannelNumber);
}
void XMControlPrivate::RaiseRespMuteSet(Variant& Muted) {
  raiseEvent(e::respMuteSet, {&Muted});
  // Any nonzero result of toBool counts as muted.
  RadioState.CurrentMuted = toBool(Muted) != 0;
}
void XMControlPrivate::RaiseRespExtendedChannelInfo(Variant& ExtendedArtist,
                                                    Variant& ExtendedTitle) {
  // Nothing is stored, as RadioState has no fields for the extended texts.
  raiseEvent(e::respExtendedChannelInfo, {&ExtendedArtist, &ExtendedTitle});
}
void XMControlPrivate::RaiseRespChannelInfo(Variant& ChannelNumber, Variant& ChannelName,
                                            Variant& Genre, Variant& Artist, Variant& Title,
                                            Variant& RadioID) {
  raiseEvent(e::respChannelInfo, {&ChannelNumber, &ChannelName, &Genre, &Artist, &Title, &RadioID});
  // Information about another channel changes nothing; the radio ID is never taken from here.
  std::optional<int> order = compareValues(ChannelNumber, Variant(RadioState.CurrentChannelNumber));
  // No order means the two can't be compared, as with Null, and counts as another channel. With 7
  // current, "7" and 7.0 go on to the stores, while "seven" makes compareValues fail before this
  // line.
  if (!order || *order != 0) return;
  RadioState.CurrentChannelName = textOf(ChannelName);
  RadioState.CurrentGenre = textOf(Genre);
  RadioState.CurrentArtist = textOf(Artist);
  // textOf also takes numbers: a title that arrives as 42 is stored as "42".
  RadioState.CurrentTitle = textOf(Title);
}
void XMControlPrivate::RaiseRespRadioID(Variant& RadioID) {
  raiseEvent(e::respRadioID, {&RadioID});
  RadioState.CurrentRadioID = textOf(RadioID);
}
void XMControlPrivate::RaiseRespExtendedSignalQuality(std::span<Variant* const> values) {
  // The caller fixes the number and order of the values; the span is passed on as it is.
  raiseEvent(e::respExtendedSignalQuality, values);
}
void XMControlPrivate::RaiseRespLabelChangeMonitored(Variant& ChannelNumber) {
  raiseEvent(e::respLabelChangeMonitored, {&ChannelNumber});
  // Later channel information is matched against this number in RaiseRespChannelInfo.
  RadioState.CurrentChannelNumber = leadingI2(ChannelNumber);
}
void XMControlPrivate::RaiseRespMonitorChannelName(Variant& ChannelNumber, Variant& ChannelName) {
  raiseEvent(e::respMonitorChannelName, {&ChannelNumber, &ChannelName});
  // The number goes first, so one that can't be converted leaves the stored name alone too.
  RadioState.CurrentChannelNumber = leadingI2(ChannelNumber);
  RadioState.CurrentChannelName = textOf(ChannelName);
}
void XMControlPrivate::RaiseRespMonitorChannelGenre(Variant& ChannelNumber, Variant& Genre) {
  raiseEvent(e::respMonitorChannelGenre, {&ChannelNumber, &Genre});
  RadioState.CurrentChannelNumber = leadingI2(ChannelNumber);
  RadioState.CurrentGenre = textOf(Genre);
}
void XMControlPrivate::RaiseRespMonitorArtistTitle(Variant& ChannelNumber, Variant& Artist,
                                                   Variant& Title) {
  raiseEvent(e::respMonitorArtistTitle, {&ChannelNumber, &Artist, &Title});
  RadioState.CurrentChannelNumber = leadingI2(ChannelNumber);
  // A Null artist fails here: the channel number is already stored, and the title keeps its old
  // text.
  RadioState.CurrentArtist = textOf(Artist);
  RadioState.CurrentTitle = textOf(Title);
}
void XMControlPrivate::RaiseRespMonitorExtendedArtist(Variant& ChannelNumber,
                                                      Variant& ExtendedArtist) {
  // Neither this routine nor the one for the extended title stores the number, so these texts
  // don't move the current channel.
  raiseEvent(e::respMonitorExtendedArtist, {&ChannelNumber, &ExtendedArtist});
}
void XMControlPrivate::RaiseRespMonitorExtendedTitle(Variant& ChannelNumber,
                                                     Variant& ExtendedTitle) {
  raiseEvent(e::respMonitorExtendedTitle, {&ChannelNumber, &ExtendedTitle});
}
void XMControlPrivate::RaiseRespMonitorSongTime(Variant& ChannelNumber, Variant& Format,
                                                Variant& Progress, Variant& Duration,
                                                Variant& Total, Variant& EndTime) {
  raiseEvent(e::respMonitorSongTime,
             {&ChannelNumber, &Format, &Progress, &Duration, &Total, &EndTime});
  RadioState.CurrentChannelNumber = leadingI2(ChannelNumber);
  // The song's start is the arrival of this indication, not anything the receiver reports.
  RadioState.CurrentSongStartTime = currentClockText();
  // Stored before the total is converted, so the start and end times are new even when the total
  // fails.
  RadioState.CurrentSongEndTime = textOf(EndTime);
  // A total of 100.5 is stored as 100. A text such as "soon" fails here, before either total is
  // written, so seconds and time text stay a matching pair.
  RadioState.CurrentSongTotalSec = toI2(Total);
  // Starts again from the total's text, not from the seconds just stored: 205 becomes "205", then
  // the number 205, then "00:03:25". A negative total gives "-1:-1:00" and a report from
  // CalculateTime.
  RadioState.CurrentSongTotalTime = modTime::CalculateTime(leadingNumber(textOf(Total)));
}
// From here on the routines only raise their events; nothing the accessors return changes.
void XMControlPrivate::RaiseRespActivationIndicated() {
  raiseEvent(e::respActivationIndicated, {});
}
void XMControlPrivate::RaiseRespDeactivationIndicated() {
  raiseEvent(e::respDeactivationIndicated, {});
}
void XMControlPrivate::RaiseRespFatalError(Variant& RespTemp2) {
  raiseEvent(e::respFatalError, {&RespTemp2});
}
void XMControlPrivate::RaiseRespUnknown(Variant& RespTemp2) {
  raiseEvent(e::respUnknown, {&RespTemp2});
}
void XMControlPrivate::RaiseRespRAW(Variant& respHEX, Variant& respString, Variant& respINT,
                                    Variant& respTYPE) {
  raiseEvent(e::respRAW, {&respHEX, &respString, &respINT, &respTYPE});
}
void XMControlPrivate::RaiseRespRAWALL(Variant& respHEX) {
  raiseEvent(e::respRAWALL, {&respHEX});
}
void XMControlPrivate::RaiseRespSingle(Variant& respString) {
  raiseEvent(e::respSingle, {&respString});
}

}  // namespace corvane
