// SPDX-License-Identifier: MIT
// Replies to channel change, mute, channel information and radio ID.
#include "automation/conversions.h"
#include "automation/names.h"
#include "responses/handlers.h"
#include "responses/layout.h"

namespace corvane::modResponse {

using namespace layout;
using modResponseFunctions::extractCountedString;
using modResponseFunctions::extractString;

namespace {

constexpr struct {
  int status = 0;  // "01" the channels are read, "02" no such channel, "03" not subscribed
  int channel1 = 2;
  int channel2 = 3;
} kChannelChanged;

constexpr struct {
  int muteState = 2;  // "01" muted
} kMuteSet;

constexpr struct {
  TextField artist{4, 32, 3};
  TextField title{41, 32, 40};
} kExtendedChannelInfo;

constexpr struct {
  int radioIdFlag = 1;  // not 0 when the radio has an ID
  int channel = 2;
  TextField name{5, 16, 4};
  TextField genre{23, 16, 21};
  TextField artist{40, 16, 39};
  TextField title{56, 16, 39};  // shares the artist's availability byte
} kChannelInfo;

constexpr struct {
  int16_t idLength = 2;  // the radio ID follows its length byte
} kRadioID;

// One channel byte of a channel-changed reply, read by what the status says about it.
Variant changedChannel(const TokenList& tokens, int dataOffset) {
  const std::string& status = rawToken(tokens, kChannelChanged.status);
  if (status == "01") return decimalAt(tokens, dataOffset);
  if (status == "02") return Variant(kChannelDoesNotExist);
  if (status == "03") return Variant(kNotSubscribed);
  return Variant();
}

std::string comparable(const Variant& v) {
  return v.isEmpty() ? std::string() : std::string(trimmed(textOf(v)));
}

}  // namespace

void decodeChannelChanged(TokenList tokens) {
  Variant Channel1 = changedChannel(tokens, kChannelChanged.channel1);
  Variant Channel2 = changedChannel(tokens, kChannelChanged.channel2);
  Variant Conflict(comparable(Channel1) != comparable(Channel2));
  Variant ChannelNumber = Channel2;
  if (Channel1.isEmpty() || (Channel1.type() == VarType::Str && Channel1.str() == "0"))
    ChannelNumber = Variant(int16_t{0});
  raiseOnLive([&](XMControlPrivate& c) {
    c.RaiseRespChannelChanged(ChannelNumber, Conflict, Channel1, Channel2);
  });
}

void decodeMuteSet(TokenList tokens) {
  Variant state = extractString(tokens, kMuteSet.muteState, 1, Hex_Command, -1);
  Variant Muted(state.type() == VarType::Str && state.str() == "01");
  raiseOnLive([&](XMControlPrivate& c) { c.RaiseRespMuteSet(Muted); });
}

void decodeExtendedChannelInfo(TokenList tokens) {
  Variant ExtendedArtist = textAt(tokens, kExtendedChannelInfo.artist);
  Variant ExtendedTitle = textAt(tokens, kExtendedChannelInfo.title);
  raiseOnLive(
      [&](XMControlPrivate& c) { c.RaiseRespExtendedChannelInfo(ExtendedArtist, ExtendedTitle); });
}

void decodeChannelInfo(TokenList tokens) {
  Variant ChannelNumber = decimalAt(tokens, kChannelInfo.channel);
  Variant ChannelName = textAt(tokens, kChannelInfo.name);
  Variant Genre = textAt(tokens, kChannelInfo.genre);
  Variant Artist = textAt(tokens, kChannelInfo.artist);
  Variant Title = textAt(tokens, kChannelInfo.title);
  // The reply carries no radio ID of its own (that comes with 0xB1); its flag only says
  // whether there is one. A frame too short to hold the flag has none.
  Variant RadioID = notAvailable();
  if (holds(tokens, kChannelInfo.radioIdFlag) && byteAt(tokens, kChannelInfo.radioIdFlag) != 0)
    RadioID = Variant(std::string());
  raiseOnLive([&](XMControlPrivate& c) {
    c.RaiseRespChannelInfo(ChannelNumber, ChannelName, Genre, Artist, Title, RadioID);
  });
}

void decodeRadioID(TokenList tokens) {
  Variant RadioID = extractCountedString(tokens, kRadioID.idLength, -1);
  raiseOnLive([&](XMControlPrivate& c) { c.RaiseRespRadioID(RadioID); });
}

}  // namespace corvane::modResponse
