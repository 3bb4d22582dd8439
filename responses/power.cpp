// SPDX-License-Identifier: MIT
// Replies to power-up, power-down and the chipset query.
#include "responses/handlers.h"
#include "responses/layout.h"

namespace corvane::modResponse {

using namespace layout;
using modResponseFunctions::extractCountedString;
using modResponseFunctions::extractDate;

namespace {

// Offsets count from the byte after the reply code. In a payload starting 80 00 00 00 21, the code
// 80 is outside the count, so 21 sits at offset 3. A date takes four bytes, which is why rxDate at
// 4 is followed by serviceA at 8.
constexpr struct {
  int rxVersion = 3;
  int rxDate = 4;  // four bytes
  int serviceA = 8;
  int serviceAFlag = 9;  // 0x01 last doing, 0x00 last audio service
  int serviceB = 10;
  int serviceBFlag = 11;
  int cbmVersion = 12;
  int cbmDate = 13;
  int16_t xmIdLength = 17;  // the XM ID follows its length byte
} kPoweredOn;

// Each block is one version byte and a four-byte date, so the blocks start five apart: 3, 8 and
// 13.
constexpr struct {
  int answer = 2;  // 0x85 when the versions follow
  int cbmVersion = 3;
  int cbmDate = 4;
  int xmstkVersion = 8;
  int xmstkDate = 9;
  int sdecVersion = 13;
  int sdecDate = 14;
} kChipsetInfo;

}  // namespace

void decodePoweredOn(TokenList tokens) {
  const auto& at = kPoweredOn;
  Variant XMID = extractCountedString(tokens, at.xmIdLength, -1);
  Variant RX_Version(rawToken(tokens, at.rxVersion));
  Variant RX_Date(extractDate(tokens, at.rxDate));
  Variant CBM_Version(rawToken(tokens, at.cbmVersion));
  Variant CBM_Date(extractDate(tokens, at.cbmDate));

  // Service A wins over service B; a flag that is neither 0 nor 1 counts for neither.
  Variant LastDoing = notAvailable();
  // The token is delivered as its hex text, so service B with 0A gives "0A" here, while
  // LastAudioService turns the same token into "10".
  if (byteAt(tokens, at.serviceAFlag) == 0x01)
    LastDoing = Variant(rawToken(tokens, at.serviceA));
  else if (byteAt(tokens, at.serviceBFlag) == 0x01)
    LastDoing = Variant(rawToken(tokens, at.serviceB));

  Variant LastAudioService = notAvailable();
  if (byteAt(tokens, at.serviceAFlag) == 0x00)
    LastAudioService = convertedToDecimal(rawToken(tokens, at.serviceA));
  else if (byteAt(tokens, at.serviceBFlag) == 0x00)
    LastAudioService = convertedToDecimal(rawToken(tokens, at.serviceB));

  // Raised last on purpose: a read beyond the frame throws before this point, so hosts get a
  // complete event or none.
  raiseOnLive([&](XMControlPrivate& c) {
    c.RaiseRespPoweredOn(XMID, RX_Version, RX_Date, CBM_Version, CBM_Date, LastDoing,
                         LastAudioService);
  });
}

void decodePoweredOff(TokenList) {
  raiseOnLive([](XMControlPrivate& c) { c.RaiseRespPoweredOff(); });
}

void decodeGetChipsetInfo(TokenList tokens) {
  const auto& at = kChipsetInfo;
  Variant CBM_Version = notAvailable(), CBM_Date = notAvailable();
  Variant XMSTK_Version = notAvailable(), XMSTK_Date = notAvailable();
  Variant SDEC_Version = notAvailable(), SDEC_Date = notAvailable();
  // The marker guards the reads as well as the values. With any other marker the fields stay not
  // available and a frame ending right here is still accepted; with 0x85 a missing field throws.
  if (byteAt(tokens, at.answer) == 0x85) {
    CBM_Version = Variant(rawToken(tokens, at.cbmVersion));
    CBM_Date = Variant(extractDate(tokens, at.cbmDate));
    XMSTK_Version = Variant(rawToken(tokens, at.xmstkVersion));
    XMSTK_Date = Variant(extractDate(tokens, at.xmstkDate));
    SDEC_Version = Variant(rawToken(tokens, at.sdecVersion));
    SDEC_Date = Variant(extractDate(tokens, at.sdecDate));
  }
  raiseOnLive([&](XMControlPrivate& c) {
    c.RaiseRespGetChipsetInfo(CBM_Version, CBM_Date, XMSTK_Version, XMSTK_Date, SDEC_Version,
                              SDEC_Date);
  });
}

}  // namespace corvane::modResponse
