// SPDX-License-Identifier: MIT
// Replies to power-up, power-down and the chipset query.
#include "responses/handlers.h"
#include "responses/layout.h"

namespace corvane::modResponse {

using namespace layout;
using modResponseFunctions::extractCountedString;
using modResponseFunctions::extractDate;

namespace {

// The decimal text of a service token, through the live control's Convert as hosts see it.
Variant serviceNumber(const std::string& token) {
  Variant message(token);
  int32_t from = Hex_Command;
  int32_t to = INT_Command;
  int16_t delimited = 0;
  if (XMControl* control = gXMControl) return control->Convert(message, from, to, delimited);
  return Variant();
}

}  // namespace

void decodePoweredOn(TokenList tokens) {
  Variant XMID = extractCountedString(tokens, 17, -1);
  Variant RX_Version(rawToken(tokens, 4));
  Variant RX_Date(extractDate(tokens, 4));
  Variant CBM_Version(rawToken(tokens, 13));
  Variant CBM_Date(extractDate(tokens, 13));

  // Service A wins over service B; a flag that is neither 0 nor 1 counts for neither.
  Variant LastDoing = notAvailable();
  if (byteAt(tokens, 10) == 0x01)
    LastDoing = Variant(rawToken(tokens, 9));
  else if (byteAt(tokens, 12) == 0x01)
    LastDoing = Variant(rawToken(tokens, 11));

  Variant LastAudioService = notAvailable();
  if (byteAt(tokens, 10) == 0x00)
    LastAudioService = serviceNumber(rawToken(tokens, 9));
  else if (byteAt(tokens, 12) == 0x00)
    LastAudioService = serviceNumber(rawToken(tokens, 11));

  raiseOnLive([&](XMControl& c) {
    c.RaiseRespPoweredOn(XMID, RX_Version, RX_Date, CBM_Version, CBM_Date, LastDoing,
                         LastAudioService);
  });
}

void decodePoweredOff(TokenList) {
  raiseOnLive([](XMControl& c) { c.RaiseRespPoweredOff(); });
}

void decodeGetChipsetInfo(TokenList tokens) {
  Variant CBM_Version = notAvailable(), CBM_Date = notAvailable();
  Variant XMSTK_Version = notAvailable(), XMSTK_Date = notAvailable();
  Variant SDEC_Version = notAvailable(), SDEC_Date = notAvailable();
  if (byteAt(tokens, 3) == 0x85) {
    CBM_Version = Variant(rawToken(tokens, 4));
    CBM_Date = Variant(extractDate(tokens, 4));
    XMSTK_Version = Variant(rawToken(tokens, 9));
    XMSTK_Date = Variant(extractDate(tokens, 9));
    SDEC_Version = Variant(rawToken(tokens, 14));
    SDEC_Date = Variant(extractDate(tokens, 14));
  }
  raiseOnLive([&](XMControl& c) {
    c.RaiseRespGetChipsetInfo(CBM_Version, CBM_Date, XMSTK_Version, XMSTK_Date, SDEC_Version,
                              SDEC_Date);
  });
}

}  // namespace corvane::modResponse
