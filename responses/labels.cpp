// SPDX-License-Identifier: MIT
// Label reports of a monitored channel.
#include "responses/handlers.h"
#include "responses/layout.h"

namespace corvane::modResponse {

using namespace layout;

namespace {

// Turns each label report into one event: a handler reads the channel and texts at the offsets in
// its table, then raises the event on the live control. Reading comes first, so a channel byte
// read as a number that lies beyond the frame throws before anything is raised. Missing text bytes
// are only reported, and the event still goes out with what was read.
constexpr struct { int channel = 2; } kLabelChangeMonitored;

// The other label reports share one shape: the channel byte first, then the label with its
// availability byte.
struct LabelLayout {
  int channel = 0;
  TextField label;
};
// For the name, offset 1 holds availability and offsets 2 to 17 the text; the genre sits one byte
// later.
constexpr LabelLayout kMonitorChannelName{.label = {2, 16, 1}};
constexpr LabelLayout kMonitorChannelGenre{.label = {3, 16, 2}};
constexpr LabelLayout kMonitorExtendedArtist{.label = {2, 32, 1}};
constexpr LabelLayout kMonitorExtendedTitle{.label = {2, 32, 1}};

constexpr struct {
  int channel = 0;  // as decimal text, unlike the other label reports
  TextField artist{2, 16, 1};
  // Starts right after the artist, which fills offsets 2 to 17.
  TextField title{18, 16, 1};  // shares the artist's availability byte
} kMonitorArtistTitle;

// Gives a number, so "19" becomes 25.0.
Variant channelAt(const TokenList& tokens, int dataOffset) {
  return Variant(byteAt(tokens, dataOffset));
}

}  // namespace

void decodeLabelChangeMonitored(TokenList tokens) {
  Variant ChannelNumber = channelAt(tokens, kLabelChangeMonitored.channel);
  raiseOnLive([&](XMControlPrivate& c) { c.RaiseRespLabelChangeMonitored(ChannelNumber); });
}

void decodeMonitorChannelName(TokenList tokens) {
  Variant ChannelNumber = channelAt(tokens, kMonitorChannelName.channel);
  Variant ChannelName = textAt(tokens, kMonitorChannelName.label);
  raiseOnLive(
      [&](XMControlPrivate& c) { c.RaiseRespMonitorChannelName(ChannelNumber, ChannelName); });
}

void decodeMonitorChannelGenre(TokenList tokens) {
  Variant ChannelNumber = channelAt(tokens, kMonitorChannelGenre.channel);
  Variant Genre = textAt(tokens, kMonitorChannelGenre.label);
  raiseOnLive([&](XMControlPrivate& c) { c.RaiseRespMonitorChannelGenre(ChannelNumber, Genre); });
}

// The channel comes from extractString, so a missing channel byte is reported and gives an empty
// text instead of throwing. A missing availability byte is reported twice, once for each text.
void decodeMonitorArtistTitle(TokenList tokens) {
  Variant ChannelNumber = decimalAt(tokens, kMonitorArtistTitle.channel);
  Variant Artist = textAt(tokens, kMonitorArtistTitle.artist);
  Variant Title = textAt(tokens, kMonitorArtistTitle.title);
  raiseOnLive(
      [&](XMControlPrivate& c) { c.RaiseRespMonitorArtistTitle(ChannelNumber, Artist, Title); });
}

void decodeMonitorExtendedArtist(TokenList tokens) {
  Variant ChannelNumber = channelAt(tokens, kMonitorExtendedArtist.channel);
  Variant ExtendedArtist = textAt(tokens, kMonitorExtendedArtist.label);
  raiseOnLive([&](XMControlPrivate& c) {
    c.RaiseRespMonitorExtendedArtist(ChannelNumber, ExtendedArtist);
  });
}

void decodeMonitorExtendedTitle(TokenList tokens) {
  Variant ChannelNumber = channelAt(tokens, kMonitorExtendedTitle.channel);
  Variant ExtendedTitle = textAt(tokens, kMonitorExtendedTitle.label);
  raiseOnLive(
      [&](XMControlPrivate& c) { c.RaiseRespMonitorExtendedTitle(ChannelNumber, ExtendedTitle); });
}

}  // namespace corvane::modResponse
