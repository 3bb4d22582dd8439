// The raising routines: each raises its event first and stores into RadioState after.
#include "control/radio_state.h"
#include "control/xmcontrol.h"

namespace corvane {

namespace e = eventid;

void XMControl::RaiseRespPoweredOn(Variant& XMID, Variant& RX_Version, Variant& RX_Date,
                                   Variant& CBM_Version, Variant& CBM_Date, Variant& LastDoing,
                                   Variant& LastAudioService) {
  raiseEvent(e::respPoweredOn, {&XMID, &RX_Version, &RX_Date, &CBM_Version, &CBM_Date, &LastDoing,
                                &LastAudioService});
}
void XMControl::RaiseRespGetChipsetInfo(Variant& CBM_Version, Variant& CBM_Date,
                                        Variant& XMSTK_Version, Variant& XMSTK_Date,
                                        Variant& SDEC_Version, Variant& SDEC_Date) {
  raiseEvent(e::respGetChipsetInfo,
             {&CBM_Version, &CBM_Date, &XMSTK_Version, &XMSTK_Date, &SDEC_Version, &SDEC_Date});
}
void XMControl::RaiseRespPoweredOff() {
  raiseEvent(e::respPoweredOff, {});
}
void XMControl::RaiseRespChannelChanged(Variant& ChannelNumber, Variant& Conflict,
                                        Variant& Channel1, Variant& Channel2) {
  raiseEvent(e::respChannelChanged, {&ChannelNumber, &Conflict, &Channel1, &Channel2});
}
void XMControl::RaiseRespMuteSet(Variant& Muted) {
  raiseEvent(e::respMuteSet, {&Muted});
}
void XMControl::RaiseRespExtendedChannelInfo(Variant& ExtendedArtist, Variant& ExtendedTitle) {
  raiseEvent(e::respExtendedChannelInfo, {&ExtendedArtist, &ExtendedTitle});
}
void XMControl::RaiseRespChannelInfo(Variant& ChannelNumber, Variant& ChannelName, Variant& Genre,
                                     Variant& Artist, Variant& Title, Variant& RadioID) {
  raiseEvent(e::respChannelInfo, {&ChannelNumber, &ChannelName, &Genre, &Artist, &Title, &RadioID});
}
void XMControl::RaiseRespRadioID(Variant& RadioID) {
  raiseEvent(e::respRadioID, {&RadioID});
}
void XMControl::RaiseRespExtendedSignalQuality(std::span<Variant* const> values) {
  raiseEvent(e::respExtendedSignalQuality, values);
}
void XMControl::RaiseRespLabelChangeMonitored(Variant& ChannelNumber) {
  raiseEvent(e::respLabelChangeMonitored, {&ChannelNumber});
}
void XMControl::RaiseRespMonitorChannelName(Variant& ChannelNumber, Variant& ChannelName) {
  raiseEvent(e::respMonitorChannelName, {&ChannelNumber, &ChannelName});
}
void XMControl::RaiseRespMonitorChannelGenre(Variant& ChannelNumber, Variant& Genre) {
  raiseEvent(e::respMonitorChannelGenre, {&ChannelNumber, &Genre});
}
void XMControl::RaiseRespMonitorArtistTitle(Variant& ChannelNumber, Variant& Artist,
                                            Variant& Title) {
  raiseEvent(e::respMonitorArtistTitle, {&ChannelNumber, &Artist, &Title});
}
void XMControl::RaiseRespMonitorExtendedArtist(Variant& ChannelNumber, Variant& ExtendedArtist) {
  raiseEvent(e::respMonitorExtendedArtist, {&ChannelNumber, &ExtendedArtist});
}
void XMControl::RaiseRespMonitorExtendedTitle(Variant& ChannelNumber, Variant& ExtendedTitle) {
  raiseEvent(e::respMonitorExtendedTitle, {&ChannelNumber, &ExtendedTitle});
}
void XMControl::RaiseRespMonitorSongTime(Variant& ChannelNumber, Variant& Format, Variant& Progress,
                                         Variant& Duration, Variant& Total, Variant& EndTime) {
  raiseEvent(e::respMonitorSongTime,
             {&ChannelNumber, &Format, &Progress, &Duration, &Total, &EndTime});
}
void XMControl::RaiseRespActivationIndicated() {
  raiseEvent(e::respActivationIndicated, {});
}
void XMControl::RaiseRespDeactivationIndicated() {
  raiseEvent(e::respDeactivationIndicated, {});
}
void XMControl::RaiseRespFatalError(Variant& RespTemp2) {
  raiseEvent(e::respFatalError, {&RespTemp2});
}
void XMControl::RaiseRespUnknown(Variant& RespTemp2) {
  raiseEvent(e::respUnknown, {&RespTemp2});
}
void XMControl::RaiseRespRAW(Variant& respHEX, Variant& respString, Variant& respINT,
                             Variant& respTYPE) {
  raiseEvent(e::respRAW, {&respHEX, &respString, &respINT, &respTYPE});
}
void XMControl::RaiseRespRAWALL(Variant& respHEX) {
  raiseEvent(e::respRAWALL, {&respHEX});
}
void XMControl::RaiseRespSingle(Variant& respString) {
  raiseEvent(e::respSingle, {&respString});
}

}  // namespace corvane
