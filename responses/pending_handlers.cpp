// Handlers whose decoding has not landed yet: they raise nothing.
#include "responses/handlers.h"

namespace corvane::modResponse {

// Gives the declared handlers empty bodies, so calls to them link and return without reading the
// token list or touching the live control. None of these functions is inline, so a program can
// link only one definition of each: a stub and a decoding handler of the same name exclude each
// other.
void decodePoweredOn(TokenList) {}
void decodePoweredOff(TokenList) {}
void decodeGetChipsetInfo(TokenList) {}
void decodeChannelChanged(TokenList) {}
void decodeMuteSet(TokenList) {}
void decodeExtendedChannelInfo(TokenList) {}
void decodeChannelInfo(TokenList) {}
void decodeRadioID(TokenList) {}
void decodeExtendedSignalQuality(TokenList) {}
void decodeLabelChangeMonitored(TokenList) {}
void decodeMonitorChannelName(TokenList) {}
void decodeMonitorChannelGenre(TokenList) {}
void decodeMonitorArtistTitle(TokenList) {}
void decodeMonitorExtendedArtist(TokenList) {}
void decodeMonitorExtendedTitle(TokenList) {}
void decodeMonitorSongTime(TokenList) {}
void decodeActivationIndicated(TokenList) {}
void decodeDeactivationIndicated(TokenList) {}
void decodeFatalError(TokenList) {}
void decodeUnknown(TokenList) {}

}  // namespace corvane::modResponse
