// SPDX-License-Identifier: MIT
// The radio commands: each builds its payload as hex text and hands it to the control's own
// public sending members, so every write raises its own Sending. None catches a failure: it
// reaches the host as the error of the call.
#include <array>
#include <initializer_list>
#include <string>

#include "automation/conversions.h"
#include "automation/failure.h"
#include "control/xmcontrol.h"
#include "convert/hexascint.h"

namespace corvane {
namespace {

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string hexGroup(int16_t value) {
  return trimmed(textOf(modHexAscInt::Int2HexSingle(value)));
}

// A channel must be a byte; anything else is refused before a byte is sent.
std::string channelByte(int16_t channel) {
  if (channel < 0 || channel > 255)
    throw invalidCall("channel " + std::to_string(channel) + " is not within 0 to 255");
  return hexGroup(channel);
}

// Values beyond a byte are passed on: the frame builder reports them.
std::string optionByte(const Variant& value) {
  return hexGroup(leadingI2(value));
}

const char* flagByte(int16_t flag) {
  return flag != 0 ? "01" : "00";
}

// The groups joined by single spaces. The elements of a braced list are evaluated left to
// right, so the first refused value in payload order is the failure the caller sees.
std::string joinedGroups(std::initializer_list<std::string> groups) {
  std::string out;
  for (const std::string& g : groups) {
    if (!out.empty()) out += ' ';
    out += g;
  }
  return out;
}

constexpr std::array<const char*, 11> kCompatibilityBytes = {
    "03 74 00 01 01 77",          "05 00 10 10 10 00 01 34",
    "04 74 02 01 01 01 7b",       "04 74 04 01 05 01 81",
    "04 25 07 01 01 01 81",       "01 40 01 40",
    "06 10 01 01 00 01 01 01 19", "03 74 0b 01 01 82",
    "03 74 0b 01 01 82",          "01 40 01 40",
    "04 25 07 01 01 01 31",
};

}  // namespace

void XMControl::PowerUpXM(int16_t& ChannelLabelSize, int16_t& CategoryLabelSize,
                          int16_t& ArtistAndTitleSize, int16_t& RadioType,
                          int16_t& SendMagicCompatibalityBytes) {
  if (SendMagicCompatibalityBytes != 0) {
    for (const char* bytes : kCompatibilityBytes) {
      std::string text = bytes;
      SendRawCommandWithOutHeadAndTailAsHex(text);
    }
  }
  std::string payload = joinedGroups({"00", hexGroup(ChannelLabelSize), hexGroup(CategoryLabelSize),
                                      hexGroup(ArtistAndTitleSize), hexGroup(RadioType)});
  SendCommand(payload);
}

void XMControl::PowerDownXM(int16_t& PowerSave) {
  std::string payload = joinedGroups({"01", flagByte(PowerSave)});
  SendCommand(payload);
}

void XMControl::GetRadioIDXM() {
  std::string payload = "31";
  SendCommand(payload);
}

void XMControl::GetChipsetInformation() {
  std::string payload = "70 05";
  SendCommand(payload);
}

void XMControl::GetSignalInformationXM() {
  std::string payload = "43";
  SendCommand(payload);
}

void XMControl::ChangeChannelXM(int16_t& Channel, Variant& Method, Variant& AudioData,
                                Variant& ProgramType, Variant& Routing) {
  std::string payload =
      joinedGroups({"10", optionByte(Method), channelByte(Channel), optionByte(AudioData),
                    optionByte(ProgramType), optionByte(Routing)});
  SendCommand(payload);
}

void XMControl::GetChannelInformationXM(int16_t& Channel, int16_t& NextChannel,
                                        Variant& ProgramType) {
  std::string payload = joinedGroups(
      {"25", NextChannel != 0 ? "09" : "08", channelByte(Channel), optionByte(ProgramType)});
  SendCommand(payload);
}

void XMControl::SetMuteXM(int32_t& Muted) {
  std::string payload = joinedGroups({"13", optionByte(Variant(Muted))});
  SendCommand(payload);
}

void XMControl::GetExtendedChannelInformationXM(int16_t& Channel) {
  std::string payload = joinedGroups({"22", channelByte(Channel)});
  SendCommand(payload);
}

void XMControl::MonitorLabelChangeXM(int16_t& Channel, Variant& Service, Variant& Program,
                                     Variant& Info, Variant& Extended_Info) {
  std::string payload =
      joinedGroups({"50", channelByte(Channel), optionByte(Service), optionByte(Program),
                    optionByte(Info), optionByte(Extended_Info)});
  SendCommand(payload);
}

}  // namespace corvane
