// SPDX-License-Identifier: MIT
// Replies to channel change, mute, channel information and radio ID.
#include "automation/conversions.h"
#include "responses/handlers.h"
#include "responses/layout.h"

namespace corvane::modResponse {

using namespace layout;
using modResponseFunctions::extractCountedString;
using modResponseFunctions::extractString;
using modResponseFunctions::trimSpaces;

namespace {

// One channel byte of a channel-changed reply, read by what the status says about it.
Variant changedChannel(const TokenList& tokens, int16_t dataOffset) {
  const std::string& status = rawToken(tokens, 1);
  if (status == "01") return extractString(tokens, dataOffset, 1, INT_Command, -1);
  if (status == "02") return Variant(kChannelDoesNotExist);
  if (status == "03") return Variant(kNotSubscribed);
  return Variant();
}

std::string comparable(const Variant& v) {
  return v.isEmpty() ? std::string() : trimSpaces(textOf(v));
}

}  // namespace

void decodeChannelChanged(TokenList tokens) {
  Variant Channel1 = changedChannel(tokens, 2);
  Variant Channel2 = changedChannel(tokens, 3);
  Variant Conflict(comparable(Channel1) != comparable(Channel2));
  Variant ChannelNumber = Channel2;
  if (Channel1.isEmpty() || (Channel1.type() == VarType::Str && Channel1.str() == "0"))
    ChannelNumber = Variant(int16_t{0});
  raiseOnLive([&](XMControl& c) {
    c.RaiseRespChannelChanged(ChannelNumber, Conflict, Channel1, Channel2);
  });
}

void decodeMuteSet(TokenList tokens) {
  Variant state = extractString(tokens, 2, 1, Hex_Command, -1);
  Variant Muted(state.type() == VarType::Str && state.str() == "01");
  raiseOnLive([&](XMControl& c) { c.RaiseRespMuteSet(Muted); });
}

void decodeExtendedChannelInfo(TokenList tokens) {
  Variant ExtendedArtist = extractString(tokens, 4, 32, String_Command, 3);
  Variant ExtendedTitle = extractString(tokens, 41, 32, String_Command, 40);
  raiseOnLive([&](XMControl& c) { c.RaiseRespExtendedChannelInfo(ExtendedArtist, ExtendedTitle); });
}

void decodeChannelInfo(TokenList tokens) {
  Variant ChannelNumber = extractString(tokens, 2, 1, INT_Command, -1);
  Variant ChannelName = extractString(tokens, 5, 16, String_Command, 4);
  Variant Genre = extractString(tokens, 23, 16, String_Command, 21);
  Variant Artist = extractString(tokens, 40, 16, String_Command, 39);
  Variant Title = extractString(tokens, 56, 16, String_Command, 39);
  // The reply carries no radio ID of its own (that comes with 0xB1); its flag only says
  // whether there is one. A frame too short to hold the flag has none.
  Variant RadioID = notAvailable();
  const int flagToken = 2 + 4;
  if (flagToken < static_cast<int>(tokens.size()) && byteAt(tokens, 2) != 0)
    RadioID = Variant(std::string());
  raiseOnLive([&](XMControl& c) {
    c.RaiseRespChannelInfo(ChannelNumber, ChannelName, Genre, Artist, Title, RadioID);
  });
}

void decodeRadioID(TokenList tokens) {
  Variant RadioID = extractCountedString(tokens, 2, -1);
  raiseOnLive([&](XMControl& c) { c.RaiseRespRadioID(RadioID); });
}

}  // namespace corvane::modResponse
