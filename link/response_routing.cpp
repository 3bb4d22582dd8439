// SPDX-License-Identifier: MIT
#include "link/response_routing.h"

#include <array>

#include "automation/failure.h"
#include "convert/hex_pieces.h"

namespace corvane {

namespace {

// An empty element counts as 0 and is not handed to hexPieceValue, so a doubled space in the
// length field still gives a number: "11 22  03 " reads as 0 * 256 + 3 = 3.
int32_t elementValue(std::string_view element) {
  return element.empty() ? 0 : modHexAscInt::hexPieceValue(element);
}

// Indexes follow from a declared length that the list need not match, so they are checked here. A
// negative index becomes a huge size_t and fails the same test.
const std::string& element(const TokenList& tokens, size_t index) {
  if (index >= tokens.size()) throw subscriptOutOfRange();
  return tokens[index];
}

struct Response {
  int32_t code;
  const char* typeName;
  void (*handler)(TokenList);
};

using namespace modResponse;

// Codes are compared as numbers and each appears once, so the order of the rows does not matter. A
// code without a row goes to kUnknown.
constexpr std::array kResponses{
    Response{0x80, "respPoweredOn", decodePoweredOn},
    Response{0x81, "respPoweredOff", decodePoweredOff},
    Response{0x90, "respChannelChanged", decodeChannelChanged},
    Response{0x93, "respMuteSet", decodeMuteSet},
    Response{0xA2, "respExtendedChannelInfo", decodeExtendedChannelInfo},
    Response{0xA5, "respChannelInfo", decodeChannelInfo},
    Response{0xB1, "respRadioID", decodeRadioID},
    Response{0xC3, "respExtendedSignalQuality", decodeExtendedSignalQuality},
    Response{0xD0, "respLabelChangeMonitored", decodeLabelChangeMonitored},
    Response{0xD1, "respMonitorChannelName", decodeMonitorChannelName},
    Response{0xD2, "respMonitorChannelGenre", decodeMonitorChannelGenre},
    Response{0xD3, "respMonitorArtistTitle", decodeMonitorArtistTitle},
    Response{0xD4, "respMonitorExtendedArtist", decodeMonitorExtendedArtist},
    Response{0xD5, "respMonitorExtendedTitle", decodeMonitorExtendedTitle},
    Response{0xD6, "respMonitorSongTime", decodeMonitorSongTime},
    Response{0xE0, "respActivationIndicated", decodeActivationIndicated},
    Response{0xE1, "respDeactivationIndicated", decodeDeactivationIndicated},
    Response{0xE3, "respGetChipsetInfo", decodeGetChipsetInfo},
    Response{0xFF, "respFatalError", decodeFatalError},
};
constexpr Response kUnknown{-1, "respUnknown", decodeUnknown};

}  // namespace

namespace modResponseFunctions {

int32_t extractLength(std::string_view buffer) {
  std::string_view high, low;
  size_t index = 0;
  modHexAscInt::forEachPiece(buffer, [&](std::string_view piece) {
    if (index == 2) high = piece;
    if (index == 3) low = piece;
    ++index;
  });
  // Checked before the conversion, so a buffer of fewer than four pieces fails instead of reading
  // its missing bytes as 0.
  if (index < 4) throw subscriptOutOfRange();
  return elementValue(high) * 256 + elementValue(low);
}

std::string extractPayload(const TokenList& tokens, int32_t n) {
  size_t length = 0;
  // This pass checks every index, which is why the copy below can index without checks. The range
  // takes in n + 1 elements: the one after the payload is normally the empty last element, hence
  // the two spaces that end "80 01 02  ".
  for (int32_t i = 4; i <= n + 4; ++i) length += element(tokens, static_cast<size_t>(i)).size() + 1;
  // Elements are mostly two characters: copied by hand rather than by a call each.
  std::string payload(length, ' ');
  char* out = payload.data();
  for (int32_t i = 4; i <= n + 4; ++i) {
    for (char c : tokens[static_cast<size_t>(i)]) *out++ = c;
    // Steps over a space the constructor already put there.
    ++out;
  }
  return payload;
}

}  // namespace modResponseFunctions

namespace modResponse {

std::string DispatchResponse(TokenList tokens) {
  // Must be read before the list is moved into the handler.
  int32_t code = elementValue(element(tokens, 4));
  const Response* row = &kUnknown;
  for (const Response& r : kResponses)
    if (r.code == code) {
      row = &r;
      break;
    }
  row->handler(std::move(tokens));
  return row->typeName;
}

}  // namespace modResponse

}  // namespace corvane
