// SPDX-License-Identifier: MIT
// Label reports of a monitored channel. The channel number sits at offset 3 in 0xD0 and at
// offset 1 in the others; 0xD3 alone gives it as decimal text.
#include "responses/handlers.h"
#include "responses/layout.h"

namespace corvane::modResponse {

using namespace layout;
using modResponseFunctions::extractString;

namespace {

Variant channelAt(const TokenList& tokens, int offset) {
  return Variant(byteAt(tokens, offset));
}

}  // namespace

void decodeLabelChangeMonitored(TokenList tokens) {
  Variant ChannelNumber = channelAt(tokens, 3);
  raiseOnLive([&](XMControl& c) { c.RaiseRespLabelChangeMonitored(ChannelNumber); });
}

void decodeMonitorChannelName(TokenList tokens) {
  Variant ChannelNumber = channelAt(tokens, 1);
  Variant ChannelName = extractString(tokens, 2, 16, String_Command, 1);
  raiseOnLive([&](XMControl& c) { c.RaiseRespMonitorChannelName(ChannelNumber, ChannelName); });
}

void decodeMonitorChannelGenre(TokenList tokens) {
  Variant ChannelNumber = channelAt(tokens, 1);
  Variant Genre = extractString(tokens, 3, 16, String_Command, 2);
  raiseOnLive([&](XMControl& c) { c.RaiseRespMonitorChannelGenre(ChannelNumber, Genre); });
}

void decodeMonitorArtistTitle(TokenList tokens) {
  Variant ChannelNumber = extractString(tokens, 0, 1, INT_Command, -1);
  // Artist and title share one availability byte.
  Variant Artist = extractString(tokens, 2, 16, String_Command, 1);
  Variant Title = extractString(tokens, 18, 16, String_Command, 1);
  raiseOnLive([&](XMControl& c) { c.RaiseRespMonitorArtistTitle(ChannelNumber, Artist, Title); });
}

void decodeMonitorExtendedArtist(TokenList tokens) {
  Variant ChannelNumber = channelAt(tokens, 1);
  Variant ExtendedArtist = extractString(tokens, 2, 32, String_Command, 1);
  raiseOnLive(
      [&](XMControl& c) { c.RaiseRespMonitorExtendedArtist(ChannelNumber, ExtendedArtist); });
}

void decodeMonitorExtendedTitle(TokenList tokens) {
  Variant ChannelNumber = channelAt(tokens, 1);
  Variant ExtendedTitle = extractString(tokens, 2, 32, String_Command, 1);
  raiseOnLive([&](XMControl& c) { c.RaiseRespMonitorExtendedTitle(ChannelNumber, ExtendedTitle); });
}

}  // namespace corvane::modResponse
