// SPDX-License-Identifier: MIT
// The published tables of _XMControl and __XMControl.
#include "control/xmcontrol.h"

namespace corvane {
namespace {

ParamInfo p(const char* name, ParamType type) {
  return ParamInfo{name, type, std::nullopt, true};
}
ParamInfo opt(const char* name, ParamType type, Variant def) {
  return ParamInfo{name, type, std::move(def), true};
}
MemberInfo method(const char* name, int32_t id, std::vector<ParamInfo> params,
                  std::optional<ParamType> result = std::nullopt) {
  return MemberInfo{name, MemberKind::Method, id, std::move(params), result};
}

constexpr auto I2 = ParamType::I2;
constexpr auto I4 = ParamType::I4;
constexpr auto R8 = ParamType::R8;
constexpr auto Bool = ParamType::Bool;
constexpr auto Str = ParamType::Str;
constexpr auto Var = ParamType::Variant;
constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;

std::vector<MemberInfo> buildMembers() {
  using namespace dispid;
  return {
      MemberInfo{"ShowSplash", MemberKind::PropertyGet, dispid::ShowSplash, {}, Bool},
      MemberInfo{"ShowSplash",
                 MemberKind::PropertyPut,
                 dispid::ShowSplash,
                 {p("newValue", Bool)},
                 std::nullopt},
      method("SendCommand", dispid::SendCommand, {p("txtCommand", Str)}),
      method("SendRawCommandWithHeadAndTailAsHex", dispid::SendRawCommandWithHeadAndTailAsHex,
             {p("Hex_Command", Str)}),
      method("SendRawCommand", dispid::SendRawCommand, {p("command", Str)}),
      method("InitializeXM", dispid::InitializeXM, {p("CommPort", I2)}),
      method("CloseXM", dispid::CloseXM, {}),
      method("PowerUpXM", dispid::PowerUpXM,
             {opt("ChannelLabelSize", I2, Variant(int16_t{16})),
              opt("CategoryLabelSize", I2, Variant(int16_t{16})),
              opt("ArtistAndTitleSize", I2, Variant(int16_t{16})),
              opt("RadioType", I2, Variant(int16_t{1})),
              opt("SendMagicCompatibalityBytes", Bool, Variant::boolean(kTrue))}),
      method("PowerDownXM", dispid::PowerDownXM, {opt("PowerSave", Bool, Variant::boolean(kTrue))}),
      method("GetRadioIDXM", dispid::GetRadioIDXM, {}),
      method("GetChipsetInformation", dispid::GetChipsetInformation, {}),
      method("GetSignalInformationXM", dispid::GetSignalInformationXM, {}),
      method(
          "ChangeChannelXM", dispid::ChangeChannelXM,
          {p("Channel", I2), opt("Method", Var, Variant(int16_t{2})),
           opt("AudioData", Var, Variant(int16_t{0})), opt("ProgramType", Var, Variant(int16_t{0})),
           opt("Routing", Var, Variant(int16_t{1}))}),
      method("GetChannelInformationXM", dispid::GetChannelInformationXM,
             {p("Channel", I2), opt("NextChannel", Bool, Variant::boolean(kFalse)),
              opt("ProgramType", Var, Variant(int16_t{0}))}),
      method("SetMuteXM", dispid::SetMuteXM, {p("Muted", I4)}),
      method("GetExtendedChannelInformationXM", dispid::GetExtendedChannelInformationXM,
             {p("Channel", I2)}),
      method("MonitorLabelChangeXM", dispid::MonitorLabelChangeXM,
             {p("Channel", I2), opt("Service", Var, Variant(int16_t{1})),
              opt("Program", Var, Variant(int16_t{1})), opt("Info", Var, Variant(int16_t{1})),
              opt("Extended_Info", Var, Variant(int16_t{1}))}),
      method("Convert", dispid::Convert,
             {p("Message", Var), p("ConvertFrom", I4), p("ConvertTo", I4),
              opt("IntStringSpaceDelimated", Bool, Variant::boolean(kFalse))},
             Var),
      method("isCommOpen", dispid::isCommOpen, {p("port", I2)}, Bool),
      method("timeDifference", dispid::timeDifference, {p("startTime", Var), p("sec", Var)}, Var),
      method("timeDifference2", dispid::timeDifference2, {p("startTime", Var), p("sec", Var)}, Var),
      method("timeDifference3", dispid::timeDifference3, {p("startTime", Var)}, Var),
      method("CalcTime", dispid::CalcTime, {p("time", R8)}, Var),
      method("getCurrentArtist", dispid::getCurrentArtist, {}, Var),
      method("getCurrentTitle", dispid::getCurrentTitle, {}, Var),
      method("getCurrentChannelNumber", dispid::getCurrentChannelNumber, {}, Var),
      method("getCurrentChannelName", dispid::getCurrentChannelName, {}, Var),
      method("getCurrentSongEndTime", dispid::getCurrentSongEndTime, {}, Var),
      method("getCurrentSongTotalTime", dispid::getCurrentSongTotalTime, {}, Var),
      method("getCurrentSongTotalSec", dispid::getCurrentSongTotalSec, {}, Var),
      method("getCuttentSongStartTime", dispid::getCuttentSongStartTime, {}, Var),
      method("getCurrentMuted", dispid::getCurrentMuted, {}, Var),
      method("getCurrentGenre", dispid::getCurrentGenre, {}, Var),
      method("getCurrentRadioID", dispid::getCurrentRadioID, {}, Var),
      method("GetProgressInformation", dispid::GetProgressInformation,
             {opt("lowestToRegister", Var, Variant(int16_t{100}))}),
      method("getCurrentSongStartTime", dispid::getCurrentSongStartTime, {}, Var),
      method("SendRawCommandWithOutHeadAndTailAsHex", dispid::SendRawCommandWithOutHeadAndTailAsHex,
             {p("Hex_Command", Str)}),
  };
}

EventInfo ev(const char* name, int32_t id, std::vector<ParamInfo> params) {
  return EventInfo{name, id, std::move(params)};
}
std::vector<ParamInfo> vars(std::initializer_list<const char*> names) {
  std::vector<ParamInfo> out;
  for (const char* n : names) out.push_back(p(n, Var));
  return out;
}

std::vector<EventInfo> buildEvents() {
  using namespace eventid;
  return {
      ev("respPoweredOn", respPoweredOn,
         vars({"XMID", "RX_Version", "RX_Date", "CBM_Version", "CBM_Date", "LastDoing",
               "LastAudioService"})),
      ev("respGetChipsetInfo", respGetChipsetInfo,
         vars({"CBM_Version", "CBM_Date", "XMSTK_Version", "XMSTK_Date", "SDEC_Version",
               "SDEC_Date"})),
      ev("respPoweredOff", respPoweredOff, {}),
      ev("respChannelChanged", respChannelChanged,
         {p("ChannelNumber", Var), p("Conflict", Bool), p("Channel1", Var), p("Channel2", Var)}),
      ev("respMuteSet", respMuteSet, {p("Muted", Bool)}),
      ev("respExtendedChannelInfo", respExtendedChannelInfo,
         vars({"ExtendedArtist", "ExtendedTitle"})),
      ev("respChannelInfo", respChannelInfo,
         vars({"ChannelNumber", "ChannelName", "Genre", "Artist", "Title", "RadioID"})),
      ev("respRadioID", respRadioID, vars({"RadioID"})),
      ev("respExtendedSignalQuality", respExtendedSignalQuality,
         vars({"SignalStatus",    "AntannaStatus",  "Sat1Demod", "Sat2Demod",       "TerDemod",
               "Sat1TDM",         "Sat2TDM",        "TerTDM",    "Sat1Percentage",  "Sat1BER",
               "Sat1BER_Percent", "Sat2Percentage", "Sat2BER",   "Sat2BER_Percent", "TerPercent",
               "TerBER",          "TerBER_Percent", "Sat1CN",    "Sat2CN",          "SatAGC",
               "TerAGC"})),
      ev("respLabelChangeMonitored", respLabelChangeMonitored, vars({"ChannelNumber"})),
      ev("respMonitorChannelName", respMonitorChannelName, vars({"ChannelNumber", "ChannelName"})),
      ev("respMonitorChannelGenre", respMonitorChannelGenre, vars({"ChannelNumber", "Genre"})),
      ev("respMonitorArtistTitle", respMonitorArtistTitle,
         vars({"ChannelNumber", "Artist", "Title"})),
      ev("respMonitorExtendedArtist", respMonitorExtendedArtist,
         vars({"ChannelNumber", "ExtendedArtist"})),
      ev("respMonitorExtendedTitle", respMonitorExtendedTitle,
         vars({"ChannelNumber", "ExtendedTitle"})),
      ev("respMonitorSongTime", respMonitorSongTime,
         vars({"ChannelNumber", "Format", "Progress", "Duration", "Total", "EndTime"})),
      ev("respActivationIndicated", respActivationIndicated, {}),
      ev("respDeactivationIndicated", respDeactivationIndicated, {}),
      ev("respFatalError", respFatalError, vars({"RespTemp2"})),
      ev("respUnknown", respUnknown, vars({"RespTemp2"})),
      ev("respRAW", respRAW, vars({"respHEX", "respString", "respINT", "respTYPE"})),
      ev("respRAWALL", respRAWALL, vars({"respHEX"})),
      ev("Sending", Sending, {p("StringVal", Str)}),
      ev("respSingle", respSingle, vars({"respString"})),
      ev("ProgressInformation", ProgressInformation,
         vars({"CurrentTime", "SecondsLeft", "ProgressedTimeProgressPercent", "ProgressedTime",
               "startTime", "EndTime"})),
      ev("ControlError", ControlError, vars({"Number", "Description", "Source"})),
  };
}

}  // namespace

const std::vector<MemberInfo>& xmControlMembers() {
  static const std::vector<MemberInfo> members = buildMembers();
  return members;
}

const std::vector<EventInfo>& xmControlEvents() {
  static const std::vector<EventInfo> events = buildEvents();
  return events;
}

}  // namespace corvane
