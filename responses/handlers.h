// SPDX-License-Identifier: MIT
#pragma once
// modResponse: one handler per response code. Each takes its own copy of the frame's token
// list (index 0 "5A", 1 "A5", 2-3 the length, 4 the response code, then the data bytes, and
// one empty element at the end) and raises its event through gXMControl.

#include <string>
#include <vector>

namespace corvane {

using TokenList = std::vector<std::string>;

namespace modResponse {

void decodePoweredOn(TokenList tokens);
void decodePoweredOff(TokenList tokens);
void decodeGetChipsetInfo(TokenList tokens);
void decodeChannelChanged(TokenList tokens);
void decodeMuteSet(TokenList tokens);
void decodeExtendedChannelInfo(TokenList tokens);
void decodeChannelInfo(TokenList tokens);
void decodeRadioID(TokenList tokens);
void decodeExtendedSignalQuality(TokenList tokens);
void decodeLabelChangeMonitored(TokenList tokens);
void decodeMonitorChannelName(TokenList tokens);
void decodeMonitorChannelGenre(TokenList tokens);
void decodeMonitorArtistTitle(TokenList tokens);
void decodeMonitorExtendedArtist(TokenList tokens);
void decodeMonitorExtendedTitle(TokenList tokens);
void decodeMonitorSongTime(TokenList tokens);
void decodeActivationIndicated(TokenList tokens);
void decodeDeactivationIndicated(TokenList tokens);
void decodeFatalError(TokenList tokens);
void decodeUnknown(TokenList tokens);

}  // namespace modResponse
}  // namespace corvane
