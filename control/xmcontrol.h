// SPDX-License-Identifier: MIT
#pragma once
// XMControl: the control a host places on its form to drive the receiver.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/component.h"
#include "automation/export.h"
#include "automation/failure.h"
#include "automation/variant.h"

namespace corvane {

// Describes the control to its hosts twice over, as a C++ class and as tables that late-bound
// callers look members up in. The two table macros are expanded with different row macros: here
// into id constants, and in member_table.cpp into metadata, call thunks and compile-time checks. A
// late-bound call comes in through callMember, which picks the row's thunk and ends in the same
// typed member that a C++ host calls directly. A method's row and its declaration must therefore
// change together, or a static_assert stops the build. The class itself keeps only the splash
// setting and its size, and leaves the rest to XMControlPrivate.
class XMControlPrivate;

// The one table of _XMControl and __XMControl. Each member and event is written here once;
// the dispatch ids below, the published metadata, the late-bound calls and the README's
// tables all come from it (the compiler holds each row to the member's declaration).
//
// Members: PROPERTY(name, id, type, parameter of the put) or METHOD(name, id, result, ...)
// with the parameters REQ(name, type) and OPT(name, type, default); a result of None is none.
// Events: EVENT(name, id, ...) with the parameters ARG(name, type). Types are those of
// ParamType; every parameter is passed by reference.
// clang-format off
#define CORVANE_XMCONTROL_MEMBERS(PROPERTY, METHOD, REQ, OPT)                                 \
  PROPERTY(ShowSplash, 0x68030000, Bool, newValue)                                            \
  METHOD(SendCommand, 0x60030007, None, REQ(txtCommand, Str))                                 \
  METHOD(SendRawCommandWithHeadAndTailAsHex, 0x60030008, None, REQ(Hex_Command, Str))         \
  METHOD(SendRawCommand, 0x60030009, None, REQ(command, Str))                                 \
  METHOD(InitializeXM, 0x6003000A, None, REQ(CommPort, I2))                                   \
  METHOD(CloseXM, 0x6003000B, None)                                                           \
  METHOD(PowerUpXM, 0x6003000C, None, OPT(ChannelLabelSize, I2, 16),                          \
         OPT(CategoryLabelSize, I2, 16), OPT(ArtistAndTitleSize, I2, 16),                     \
         OPT(RadioType, I2, 1), OPT(SendMagicCompatibalityBytes, Bool, True))                 \
  METHOD(PowerDownXM, 0x6003000D, None, OPT(PowerSave, Bool, True))                           \
  METHOD(GetRadioIDXM, 0x6003000E, None)                                                      \
  METHOD(GetChipsetInformation, 0x6003000F, None)                                             \
  METHOD(GetSignalInformationXM, 0x60030010, None)                                            \
  METHOD(ChangeChannelXM, 0x60030011, None, REQ(Channel, I2), OPT(Method, Variant, 2),        \
         OPT(AudioData, Variant, 0), OPT(ProgramType, Variant, 0), OPT(Routing, Variant, 1))  \
  METHOD(GetChannelInformationXM, 0x60030012, None, REQ(Channel, I2),                         \
         OPT(NextChannel, Bool, False), OPT(ProgramType, Variant, 0))                         \
  METHOD(SetMuteXM, 0x60030013, None, REQ(Muted, I4))                                         \
  METHOD(GetExtendedChannelInformationXM, 0x60030014, None, REQ(Channel, I2))                 \
  METHOD(MonitorLabelChangeXM, 0x60030015, None, REQ(Channel, I2), OPT(Service, Variant, 1),  \
         OPT(Program, Variant, 1), OPT(Info, Variant, 1), OPT(Extended_Info, Variant, 1))     \
  METHOD(Convert, 0x60030016, Variant, REQ(Message, Variant), REQ(ConvertFrom, I4),           \
         REQ(ConvertTo, I4), OPT(IntStringSpaceDelimated, Bool, False))                       \
  METHOD(isCommOpen, 0x60030017, Bool, REQ(port, I2))                                         \
  METHOD(timeDifference, 0x6003002F, Variant, REQ(startTime, Variant), REQ(sec, Variant))     \
  METHOD(timeDifference2, 0x60030030, Variant, REQ(startTime, Variant), REQ(sec, Variant))    \
  METHOD(timeDifference3, 0x60030031, Variant, REQ(startTime, Variant))                       \
  METHOD(CalcTime, 0x60030032, Variant, REQ(time, R8))                                        \
  METHOD(getCurrentArtist, 0x60030033, Variant)                                               \
  METHOD(getCurrentTitle, 0x60030034, Variant)                                                \
  METHOD(getCurrentChannelNumber, 0x60030035, Variant)                                        \
  METHOD(getCurrentChannelName, 0x60030036, Variant)                                          \
  METHOD(getCurrentSongEndTime, 0x60030037, Variant)                                          \
  METHOD(getCurrentSongTotalTime, 0x60030038, Variant)                                        \
  METHOD(getCurrentSongTotalSec, 0x60030039, Variant)                                         \
  METHOD(getCuttentSongStartTime, 0x6003003A, Variant)                                        \
  METHOD(getCurrentMuted, 0x6003003B, Variant)                                                \
  METHOD(getCurrentGenre, 0x6003003C, Variant)                                                \
  METHOD(getCurrentRadioID, 0x6003003D, Variant)                                              \
  METHOD(GetProgressInformation, 0x6003003E, None, OPT(lowestToRegister, Variant, 100))       \
  METHOD(getCurrentSongStartTime, 0x6003005C, Variant)                                        \
  METHOD(SendRawCommandWithOutHeadAndTailAsHex, 0x60030063, None, REQ(Hex_Command, Str))

// The order of the ARG entries is the published order of an event's parameters, and the README
// test compares names in that order. A row without any, such as respPoweredOff, gives an EventInfo
// with an empty parameter list.
#define CORVANE_XMCONTROL_EVENTS(EVENT, ARG)                                                  \
  EVENT(respPoweredOn, 1, ARG(XMID, Variant), ARG(RX_Version, Variant),                       \
        ARG(RX_Date, Variant), ARG(CBM_Version, Variant), ARG(CBM_Date, Variant),             \
        ARG(LastDoing, Variant), ARG(LastAudioService, Variant))                              \
  EVENT(respGetChipsetInfo, 2, ARG(CBM_Version, Variant), ARG(CBM_Date, Variant),             \
        ARG(XMSTK_Version, Variant), ARG(XMSTK_Date, Variant), ARG(SDEC_Version, Variant),    \
        ARG(SDEC_Date, Variant))                                                              \
  EVENT(respPoweredOff, 3)                                                                    \
  EVENT(respChannelChanged, 4, ARG(ChannelNumber, Variant), ARG(Conflict, Bool),              \
        ARG(Channel1, Variant), ARG(Channel2, Variant))                                       \
  EVENT(respMuteSet, 5, ARG(Muted, Bool))                                                     \
  EVENT(respExtendedChannelInfo, 6, ARG(ExtendedArtist, Variant), ARG(ExtendedTitle, Variant)) \
  EVENT(respChannelInfo, 7, ARG(ChannelNumber, Variant), ARG(ChannelName, Variant),           \
        ARG(Genre, Variant), ARG(Artist, Variant), ARG(Title, Variant), ARG(RadioID, Variant)) \
  EVENT(respRadioID, 8, ARG(RadioID, Variant))                                                \
  EVENT(respExtendedSignalQuality, 9, ARG(SignalStatus, Variant), ARG(AntannaStatus, Variant), \
        ARG(Sat1Demod, Variant), ARG(Sat2Demod, Variant), ARG(TerDemod, Variant),             \
        ARG(Sat1TDM, Variant), ARG(Sat2TDM, Variant), ARG(TerTDM, Variant),                   \
        ARG(Sat1Percentage, Variant), ARG(Sat1BER, Variant), ARG(Sat1BER_Percent, Variant),   \
        ARG(Sat2Percentage, Variant), ARG(Sat2BER, Variant), ARG(Sat2BER_Percent, Variant),   \
        ARG(TerPercent, Variant), ARG(TerBER, Variant), ARG(TerBER_Percent, Variant),         \
        ARG(Sat1CN, Variant), ARG(Sat2CN, Variant), ARG(SatAGC, Variant), ARG(TerAGC, Variant)) \
  EVENT(respLabelChangeMonitored, 10, ARG(ChannelNumber, Variant))                            \
  EVENT(respMonitorChannelName, 11, ARG(ChannelNumber, Variant), ARG(ChannelName, Variant))   \
  EVENT(respMonitorChannelGenre, 12, ARG(ChannelNumber, Variant), ARG(Genre, Variant))        \
  EVENT(respMonitorArtistTitle, 13, ARG(ChannelNumber, Variant), ARG(Artist, Variant),        \
        ARG(Title, Variant))                                                                  \
  EVENT(respMonitorExtendedArtist, 14, ARG(ChannelNumber, Variant),                           \
        ARG(ExtendedArtist, Variant))                                                         \
  EVENT(respMonitorExtendedTitle, 15, ARG(ChannelNumber, Variant), ARG(ExtendedTitle, Variant)) \
  EVENT(respMonitorSongTime, 16, ARG(ChannelNumber, Variant), ARG(Format, Variant),           \
        ARG(Progress, Variant), ARG(Duration, Variant), ARG(Total, Variant),                  \
        ARG(EndTime, Variant))                                                                \
  EVENT(respActivationIndicated, 17)                                                          \
  EVENT(respDeactivationIndicated, 18)                                                        \
  EVENT(respFatalError, 19, ARG(RespTemp2, Variant))                                          \
  EVENT(respUnknown, 20, ARG(RespTemp2, Variant))                                             \
  EVENT(respRAW, 21, ARG(respHEX, Variant), ARG(respString, Variant), ARG(respINT, Variant),  \
        ARG(respTYPE, Variant))                                                               \
  EVENT(respRAWALL, 22, ARG(respHEX, Variant))                                                \
  EVENT(Sending, 23, ARG(StringVal, Str))                                                     \
  EVENT(respSingle, 24, ARG(respString, Variant))                                             \
  EVENT(ProgressInformation, 25, ARG(CurrentTime, Variant), ARG(SecondsLeft, Variant),        \
        ARG(ProgressedTimeProgressPercent, Variant), ARG(ProgressedTime, Variant),            \
        ARG(startTime, Variant), ARG(EndTime, Variant))                                       \
  EVENT(ControlError, 26, ARG(Number, Variant), ARG(Description, Variant), ARG(Source, Variant))
// clang-format on

#define CORVANE_XMCONTROL_ID_(name, id, ...) inline constexpr int32_t name = id;
// Drops the parameter entries, as an id needs only a row's name and number.
#define CORVANE_XMCONTROL_IGNORE_(...)

// Dispatch ids of _XMControl.
namespace dispid {
// Properties and methods go through the same macro because a property has a single id: ShowSplash
// becomes one constant, 0x68030000, and the MemberKind passed with it tells get from put.
// CloseXM's row becomes an int32_t constant CloseXM = 0x6003000B. The enclosing namespace keeps
// these names apart from the equally named members and source texts.
CORVANE_XMCONTROL_MEMBERS(CORVANE_XMCONTROL_ID_, CORVANE_XMCONTROL_ID_, CORVANE_XMCONTROL_IGNORE_,
                          CORVANE_XMCONTROL_IGNORE_)
}  // namespace dispid

// Event ids of __XMControl.
namespace eventid {
// The respMuteSet row, for example, yields eventid::respMuteSet = 5.
CORVANE_XMCONTROL_EVENTS(CORVANE_XMCONTROL_ID_, CORVANE_XMCONTROL_IGNORE_)
}  // namespace eventid

#undef CORVANE_XMCONTROL_ID_
#undef CORVANE_XMCONTROL_IGNORE_

// MuteVal and CommandType of the type library.
enum MuteVal : int32_t { UnMute = 0, Mute = 1 };
// Both enums have a 32-bit base, the width of an I4 parameter. An enumerator cannot bind to a
// non-const int32_t&, so a C++ caller copies it into an int32_t variable first.
enum CommandType : int32_t { Hex_Command = 0, String_Command = 1, INT_Command = 2 };

// The fixed source texts of the reporting procedures.
namespace source {
// The string is what is fixed, and the constant is a handle for it. The two differ in this row, so
// code that needs the text should use the constant and not retype its name.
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
// Both tables are built on first use and then kept for the rest of the process, so references to
// their rows stay valid. callMember builds on this: a MemberInfo that lies inside the member table
// is matched to its thunk by position, without a search.
CORVANE_EXPORT const std::vector<EventInfo>& xmControlEvents();

// Compiled hosts depend on this exported class's signatures, virtual functions and size. New state
// is better placed in XMControlPrivate, which can grow without changing the size of the object.
class CORVANE_EXPORT XMControl : public Component {
 public:
  XMControl();
  // Has to be defined where XMControlPrivate is complete, because destroying d_ deletes one; an
  // inline default here would not compile for a user of this header.
  ~XMControl() override;
  // d_ has a single owner, so two controls can never share one XMControlPrivate.
  XMControl(const XMControl&) = delete;
  XMControl& operator=(const XMControl&) = delete;

  // ---- _XMControl, every parameter by reference --------------------------------------------
  int16_t ShowSplash() const;
  // The put is told from the get by its argument alone. With two overloads, the plain
  // &XMControl::ShowSplash that method rows use would be ambiguous, which is why the table has a
  // separate PROPERTY row that calls each form directly.
  void ShowSplash(int16_t& newValue);

  // In a late-bound call the reference leads straight to the text inside the caller's Variant, so
  // a change made here reaches the caller without a write-back step.
  void SendCommand(std::string& txtCommand);
  // Within this function the parameter hides the CommandType enumerator of the same name.
  void SendRawCommandWithHeadAndTailAsHex(std::string& Hex_Command);
  void SendRawCommand(std::string& command);
  void SendRawCommandWithOutHeadAndTailAsHex(std::string& Hex_Command);

  // A late-bound number is read into an int16_t of its own, and that is written back into the
  // caller's Variant when the call ends. The splash appears only while ShowSplash is nonzero, and
  // only when the call is made on the application's thread.
  void InitializeXM(int16_t& CommPort);
  void CloseXM();
  // The int16_t result stands for a Boolean: the table check accepts this return type only with a
  // Bool result, and the late-bound call wraps it with Variant::boolean.
  int16_t isCommOpen(int16_t& port);

  // The defaults 16, 16, 16, 1 and True exist in the table's metadata only. A literal cannot bind
  // to these references, so a C++ caller has to supply five variables.
  void PowerUpXM(int16_t& ChannelLabelSize, int16_t& CategoryLabelSize, int16_t& ArtistAndTitleSize,
                 int16_t& RadioType, int16_t& SendMagicCompatibalityBytes);
  // int16_t serves I2 and Bool rows alike, so the compile-time check cannot tell those two apart.
  // On write-back the argument's own type decides, and a Boolean stays a Boolean.
  void PowerDownXM(int16_t& PowerSave);
  void GetRadioIDXM();
  void GetChipsetInformation();
  void GetSignalInformationXM();
  // Channel arrives as a 16-bit number, but the Variant parameters are the caller's own objects,
  // in whatever type they hold. Their table defaults are 2, 0, 0 and 1.
  void ChangeChannelXM(int16_t& Channel, Variant& Method, Variant& AudioData, Variant& ProgramType,
                       Variant& Routing);
  void GetChannelInformationXM(int16_t& Channel, int16_t& NextChannel, Variant& ProgramType);
  // Must stay int32_t to match the row's I4; an int16_t here would fail the table's static_assert.
  void SetMuteXM(int32_t& Muted);
  void GetExtendedChannelInformationXM(int16_t& Channel);
  // Each of the four Variant parameters has the table default 1, so a late-bound caller may name
  // just the channel.
  void MonitorLabelChangeXM(int16_t& Channel, Variant& Service, Variant& Program, Variant& Info,
                            Variant& Extended_Info);

  // Optional parameters come last in a row, so only IntStringSpaceDelimated may be left out; its
  // default is False.
  Variant Convert(Variant& Message, int32_t& ConvertFrom, int32_t& ConvertTo,
                  int16_t& IntStringSpaceDelimated);

  Variant timeDifference(Variant& startTime, Variant& sec);
  Variant timeDifference2(Variant& startTime, Variant& sec);
  Variant timeDifference3(Variant& startTime);
  // Takes seconds and gives a text: 3725 is 1 x 3600 + 2 x 60 + 5, which comes back as "01:02:05".
  // A late-bound argument is still an R8 afterwards.
  Variant CalcTime(double& time);

  Variant getCurrentArtist();
  Variant getCurrentTitle();
  Variant getCurrentChannelNumber();
  Variant getCurrentChannelName();
  Variant getCurrentSongEndTime();
  Variant getCurrentSongTotalTime();
  Variant getCurrentSongTotalSec();
  // This name and getCurrentSongStartTime are separate rows, with the ids 0x6003003A and
  // 0x6003005C. Dropping either declaration while its row stays breaks the build.
  Variant getCuttentSongStartTime();
  Variant getCurrentSongStartTime();
  // Returns a Variant, as its row says, unlike isCommOpen with its int16_t; the value inside is
  // nevertheless of type Bool.
  Variant getCurrentMuted();
  Variant getCurrentGenre();
  Variant getCurrentRadioID();

  // The one parameter defaults to 100 for late-bound callers.
  void GetProgressInformation(Variant& lowestToRegister);

  // ---- Component ----------------------------------------------------------------------------
  const std::vector<MemberInfo>& members() const override { return xmControlMembers(); }
  // The thunk takes args by position and fills in no defaults, so args needs one Variant for each
  // parameter of the row, in order, with omitted optional ones already supplied. A member that is
  // a copy of a row is looked up by id and kind, and a Failure with kUnknownMember is thrown if
  // nothing matches.
  Variant callMember(const MemberInfo& member, VariantRefs args) override;
  const std::vector<EventInfo>& events() const override { return xmControlEvents(); }
  void advise(EventSink* sink) override;
  void unadvise(EventSink* sink) override;

  void InitProperties() override;
  void ReadProperties(PropertyBag& bag) override;
  void WriteProperties(PropertyBag& bag) override;
  void Resize() override;
  void Terminate() override;
  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  // Stores the host's wish only until Resize runs, which sets both sides to 1095 twips, or 73
  // pixels at 96 DPI.
  void setExtent(int32_t width, int32_t height) override {
    width_ = width;
    height_ = height;
  }
  // Its size is the fixed 1095 twips and does not follow width_ and height_.
  Picture picture() const override;

 private:
  // Lets the private half reach the fields below as well as d_.
  friend class XMControlPrivate;
  // Raising routines, the serial component and the event sinks live in the library's half.
  std::unique_ptr<XMControlPrivate> d_;
  // -1 is True in a 16-bit Boolean, with all bits set, so the splash is on unless a host turns it
  // off.
  int16_t showSplash_ = -1;
  // In twips, like the height below: 2220 x 1410 is 148 x 94 pixels at 96 DPI. These values last
  // only until setExtent or Resize replaces them.
  int32_t width_ = 2220;
  int32_t height_ = 1410;
};

}  // namespace corvane
