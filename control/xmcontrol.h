// SPDX-License-Identifier: MIT
#pragma once
// XMControl: the control a host places on its form to drive the receiver.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automation/component.h"
#include "automation/export.h"
#include "automation/failure.h"
#include "automation/resume.h"
#include "automation/variant.h"

namespace corvane {

class MSComm;

// Dispatch ids of _XMControl.
namespace dispid {
inline constexpr int32_t ShowSplash = 0x68030000;
inline constexpr int32_t SendCommand = 0x60030007;
inline constexpr int32_t SendRawCommandWithHeadAndTailAsHex = 0x60030008;
inline constexpr int32_t SendRawCommand = 0x60030009;
inline constexpr int32_t InitializeXM = 0x6003000A;
inline constexpr int32_t CloseXM = 0x6003000B;
inline constexpr int32_t PowerUpXM = 0x6003000C;
inline constexpr int32_t PowerDownXM = 0x6003000D;
inline constexpr int32_t GetRadioIDXM = 0x6003000E;
inline constexpr int32_t GetChipsetInformation = 0x6003000F;
inline constexpr int32_t GetSignalInformationXM = 0x60030010;
inline constexpr int32_t ChangeChannelXM = 0x60030011;
inline constexpr int32_t GetChannelInformationXM = 0x60030012;
inline constexpr int32_t SetMuteXM = 0x60030013;
inline constexpr int32_t GetExtendedChannelInformationXM = 0x60030014;
inline constexpr int32_t MonitorLabelChangeXM = 0x60030015;
inline constexpr int32_t Convert = 0x60030016;
inline constexpr int32_t isCommOpen = 0x60030017;
inline constexpr int32_t timeDifference = 0x6003002F;
inline constexpr int32_t timeDifference2 = 0x60030030;
inline constexpr int32_t timeDifference3 = 0x60030031;
inline constexpr int32_t CalcTime = 0x60030032;
inline constexpr int32_t getCurrentArtist = 0x60030033;
inline constexpr int32_t getCurrentTitle = 0x60030034;
inline constexpr int32_t getCurrentChannelNumber = 0x60030035;
inline constexpr int32_t getCurrentChannelName = 0x60030036;
inline constexpr int32_t getCurrentSongEndTime = 0x60030037;
inline constexpr int32_t getCurrentSongTotalTime = 0x60030038;
inline constexpr int32_t getCurrentSongTotalSec = 0x60030039;
inline constexpr int32_t getCuttentSongStartTime = 0x6003003A;
inline constexpr int32_t getCurrentMuted = 0x6003003B;
inline constexpr int32_t getCurrentGenre = 0x6003003C;
inline constexpr int32_t getCurrentRadioID = 0x6003003D;
inline constexpr int32_t GetProgressInformation = 0x6003003E;
inline constexpr int32_t getCurrentSongStartTime = 0x6003005C;
inline constexpr int32_t SendRawCommandWithOutHeadAndTailAsHex = 0x60030063;
}  // namespace dispid

// Event ids of __XMControl.
namespace eventid {
inline constexpr int32_t respPoweredOn = 1;
inline constexpr int32_t respGetChipsetInfo = 2;
inline constexpr int32_t respPoweredOff = 3;
inline constexpr int32_t respChannelChanged = 4;
inline constexpr int32_t respMuteSet = 5;
inline constexpr int32_t respExtendedChannelInfo = 6;
inline constexpr int32_t respChannelInfo = 7;
inline constexpr int32_t respRadioID = 8;
inline constexpr int32_t respExtendedSignalQuality = 9;
inline constexpr int32_t respLabelChangeMonitored = 10;
inline constexpr int32_t respMonitorChannelName = 11;
inline constexpr int32_t respMonitorChannelGenre = 12;
inline constexpr int32_t respMonitorArtistTitle = 13;
inline constexpr int32_t respMonitorExtendedArtist = 14;
inline constexpr int32_t respMonitorExtendedTitle = 15;
inline constexpr int32_t respMonitorSongTime = 16;
inline constexpr int32_t respActivationIndicated = 17;
inline constexpr int32_t respDeactivationIndicated = 18;
inline constexpr int32_t respFatalError = 19;
inline constexpr int32_t respUnknown = 20;
inline constexpr int32_t respRAW = 21;
inline constexpr int32_t respRAWALL = 22;
inline constexpr int32_t Sending = 23;
inline constexpr int32_t respSingle = 24;
inline constexpr int32_t ProgressInformation = 25;
inline constexpr int32_t ControlError = 26;
}  // namespace eventid

// MuteVal and CommandType of the type library.
enum MuteVal : int32_t { UnMute = 0, Mute = 1 };
enum CommandType : int32_t { Hex_Command = 0, String_Command = 1, INT_Command = 2 };

// The fixed source texts of the reporting procedures.
namespace source {
inline constexpr const char* InitializeXM = "InitalizeXM";
inline constexpr const char* CloseXM = "CloseXM";
inline constexpr const char* OnComm = "OnComm";
inline constexpr const char* Hex2Int = "Hex2Int";
inline constexpr const char* Hex2Str = "Hex2Str";
inline constexpr const char* Message2Hex = "Message2Hex";
inline constexpr const char* Message2String = "Message2String";
inline constexpr const char* Message2Int = "Message2Int";
inline constexpr const char* Int2HexSingle = "Int2HexSingle";
inline constexpr const char* Int2StringSingle = "Int2StringSingle";
inline constexpr const char* Int2HexDelimated = "Int2HexDelimated";
inline constexpr const char* Int2StringDelimated = "Int2StringDelimated";
inline constexpr const char* Convert = "Convert";
inline constexpr const char* extractString = "extractString";
inline constexpr const char* CalculateTime = "CalculateTime";
inline constexpr const char* TimeDiff = "TimeDiff";
inline constexpr const char* TimeDiff2 = "TimeDiff2";
inline constexpr const char* TimeDiff3 = "TimeDiff3";
inline constexpr const char* GetProgressInformation = "GetProgressInformation";
}  // namespace source

// The published member and event tables.
CORVANE_EXPORT const std::vector<MemberInfo>& xmControlMembers();
CORVANE_EXPORT const std::vector<EventInfo>& xmControlEvents();

class CORVANE_EXPORT XMControl : public Component {
 public:
  XMControl();
  ~XMControl() override;
  XMControl(const XMControl&) = delete;
  XMControl& operator=(const XMControl&) = delete;

  // ---- _XMControl, every parameter by reference --------------------------------------------
  int16_t ShowSplash() const;
  void ShowSplash(int16_t& newValue);

  void SendCommand(std::string& txtCommand);
  void SendRawCommandWithHeadAndTailAsHex(std::string& Hex_Command);
  void SendRawCommand(std::string& command);
  void SendRawCommandWithOutHeadAndTailAsHex(std::string& Hex_Command);

  void InitializeXM(int16_t& CommPort);
  void CloseXM();
  int16_t isCommOpen(int16_t& port);

  void PowerUpXM(int16_t& ChannelLabelSize, int16_t& CategoryLabelSize, int16_t& ArtistAndTitleSize,
                 int16_t& RadioType, int16_t& SendMagicCompatibalityBytes);
  void PowerDownXM(int16_t& PowerSave);
  void GetRadioIDXM();
  void GetChipsetInformation();
  void GetSignalInformationXM();
  void ChangeChannelXM(int16_t& Channel, Variant& Method, Variant& AudioData, Variant& ProgramType,
                       Variant& Routing);
  void GetChannelInformationXM(int16_t& Channel, int16_t& NextChannel, Variant& ProgramType);
  void SetMuteXM(int32_t& Muted);
  void GetExtendedChannelInformationXM(int16_t& Channel);
  void MonitorLabelChangeXM(int16_t& Channel, Variant& Service, Variant& Program, Variant& Info,
                            Variant& Extended_Info);

  Variant Convert(Variant& Message, int32_t& ConvertFrom, int32_t& ConvertTo,
                  int16_t& IntStringSpaceDelimated);

  Variant timeDifference(Variant& startTime, Variant& sec);
  Variant timeDifference2(Variant& startTime, Variant& sec);
  Variant timeDifference3(Variant& startTime);
  Variant CalcTime(double& time);

  Variant getCurrentArtist();
  Variant getCurrentTitle();
  Variant getCurrentChannelNumber();
  Variant getCurrentChannelName();
  Variant getCurrentSongEndTime();
  Variant getCurrentSongTotalTime();
  Variant getCurrentSongTotalSec();
  Variant getCuttentSongStartTime();
  Variant getCurrentSongStartTime();
  Variant getCurrentMuted();
  Variant getCurrentGenre();
  Variant getCurrentRadioID();

  void GetProgressInformation(Variant& lowestToRegister);

  // ---- Component ----------------------------------------------------------------------------
  const std::vector<MemberInfo>& members() const override { return xmControlMembers(); }
  Variant callMember(const MemberInfo& member, std::span<Variant* const> args) override;
  const std::vector<EventInfo>& events() const override { return xmControlEvents(); }
  void advise(EventSink* sink) override { events_.advise(sink); }
  void unadvise(EventSink* sink) override { events_.unadvise(sink); }

  void InitProperties() override;
  void ReadProperties(PropertyBag& bag) override;
  void WriteProperties(PropertyBag& bag) override;
  void Resize() override;
  void Terminate() override;
  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  void setExtent(int32_t width, int32_t height) override {
    width_ = width;
    height_ = height;
  }
  Picture picture() const override;

  // ---- Component-internal -------------------------------------------------------------------
  void RaiseControlError(Variant& Number, Variant& Description, Variant& Source);
  // Reports a failure under a procedure's source text on this instance.
  void report(const Failure& failure, std::string_view sourceText);
  // A resume-next helper that reports on this instance under one of the fixed source texts,
  // which it keeps rather than copies.
  ResumeNext resumeNext(const char* fixedSource);

  // The raising routines: raise the event, then store into RadioState where they do.
  void RaiseRespPoweredOn(Variant& XMID, Variant& RX_Version, Variant& RX_Date,
                          Variant& CBM_Version, Variant& CBM_Date, Variant& LastDoing,
                          Variant& LastAudioService);
  void RaiseRespGetChipsetInfo(Variant& CBM_Version, Variant& CBM_Date, Variant& XMSTK_Version,
                               Variant& XMSTK_Date, Variant& SDEC_Version, Variant& SDEC_Date);
  void RaiseRespPoweredOff();
  void RaiseRespChannelChanged(Variant& ChannelNumber, Variant& Conflict, Variant& Channel1,
                               Variant& Channel2);
  void RaiseRespMuteSet(Variant& Muted);
  void RaiseRespExtendedChannelInfo(Variant& ExtendedArtist, Variant& ExtendedTitle);
  void RaiseRespChannelInfo(Variant& ChannelNumber, Variant& ChannelName, Variant& Genre,
                            Variant& Artist, Variant& Title, Variant& RadioID);
  void RaiseRespRadioID(Variant& RadioID);
  // The 21 values of respExtendedSignalQuality, in event order.
  void RaiseRespExtendedSignalQuality(std::span<Variant* const> values);
  void RaiseRespLabelChangeMonitored(Variant& ChannelNumber);
  void RaiseRespMonitorChannelName(Variant& ChannelNumber, Variant& ChannelName);
  void RaiseRespMonitorChannelGenre(Variant& ChannelNumber, Variant& Genre);
  void RaiseRespMonitorArtistTitle(Variant& ChannelNumber, Variant& Artist, Variant& Title);
  void RaiseRespMonitorExtendedArtist(Variant& ChannelNumber, Variant& ExtendedArtist);
  void RaiseRespMonitorExtendedTitle(Variant& ChannelNumber, Variant& ExtendedTitle);
  void RaiseRespMonitorSongTime(Variant& ChannelNumber, Variant& Format, Variant& Progress,
                                Variant& Duration, Variant& Total, Variant& EndTime);
  void RaiseRespActivationIndicated();
  void RaiseRespDeactivationIndicated();
  void RaiseRespFatalError(Variant& RespTemp2);
  void RaiseRespUnknown(Variant& RespTemp2);
  void RaiseRespRAW(Variant& respHEX, Variant& respString, Variant& respINT, Variant& respTYPE);
  void RaiseRespRAWALL(Variant& respHEX);
  void RaiseRespSingle(Variant& respString);

  // Raises any event of __XMControl to every connected sink.
  void raiseEvent(int32_t id, std::initializer_list<Variant*> params) { events_.raise(id, params); }
  void raiseEvent(int32_t id, std::span<Variant* const> params) { events_.raise(id, params); }

  MSComm& MSComm1() { return *comm_; }

 private:
  void onComm();

  EventSource events_;
  std::unique_ptr<MSComm> comm_;
  int16_t showSplash_ = -1;
  int32_t width_ = 2220;
  int32_t height_ = 1410;
};

// ---- Module-level state, one set per thread --------------------------------------------------
namespace modResponse {
// The live instance, or null. Module code raises events and reports through it.
extern thread_local XMControl* gXMControl;
}  // namespace modResponse
using modResponse::gXMControl;

// Reports a failure of module code on the live instance; dropped while there is none.
void reportOnLive(const Failure& failure, std::string_view sourceText);
// A resume-next helper for module code, reporting on the live instance under one of the fixed
// source texts. Hot routines set one up per call: it copies and allocates nothing.
ResumeNext liveResumeNext(const char* fixedSource);

}  // namespace corvane
