#include "link/incoming.h"

#include <algorithm>
#include <cstdint>

#include "automation/conversions.h"
#include "automation/failure.h"
#include "control/xmcontrol.h"
#include "convert/hex_pieces.h"
#include "convert/hexascint.h"
#include "link/dispatch.h"

// The buffer is never split per byte: the piece count is kept as bytes arrive, the length
// field is read once when the fourth piece lands, and the token list is built only when a
// frame completes. Whenever nothing but a header can ever matter again (the frame has been
// delivered, its length overflowed, or the length can never be reached), appended text is
// no longer stored: no event could show it, and the next header replaces the buffer anyway.
// So a stream without headers holds at most 32767 pieces (a declared length of 32763 plus
// four), under 100 KiB.

namespace corvane::modIncommingProcessor {

namespace {

// The longest declared length whose completion count still fits 16 bits.
constexpr int32_t kLongestDeliverable = 32767 - 4;

thread_local std::string gRxBuffer;
thread_local bool gPrevWas5A = false;
thread_local bool gLengthKnown = false;
thread_local int16_t gExpectedLength = 0;
// Spaces in the buffer as the rules build it, whether or not its text is still stored.
thread_local int64_t gPieceCount = 0;
// Set while no event can ever show the buffer again before the next header.
thread_local bool gBufferSettled = false;

int64_t countSpaces(std::string_view text) {
  return std::count(text.begin(), text.end(), ' ');
}

void setBuffer(std::string text) {
  gRxBuffer = std::move(text);
  gPieceCount = countSpaces(gRxBuffer);
  gBufferSettled = false;
}

// Drops the stored text once no later step can read it: the length field is read only at
// four pieces, and completion needs a count the buffer has not passed yet.
void settleIfUnreadable() {
  if (gBufferSettled) return;
  bool lengthStillRead = gPieceCount < 4;
  bool canComplete =
      gLengthKnown && gExpectedLength <= kLongestDeliverable && gPieceCount < gExpectedLength + 4;
  if (lengthStillRead || canComplete) return;
  gBufferSettled = true;
  std::string().swap(gRxBuffer);
}

struct SettleOnExit {
  ~SettleOnExit() { settleIfUnreadable(); }
};

std::string hexText(const Variant& v) {
  return v.type() == VarType::Str ? v.str() : textOf(v);
}

TokenList splitBuffer() {
  TokenList tokens;
  tokens.reserve(static_cast<size_t>(gPieceCount) + 1);
  modHexAscInt::forEachPiece(gRxBuffer,
                             [&](std::string_view piece) { tokens.emplace_back(piece); });
  return tokens;
}

void deliverFrame() {
  TokenList tokens = splitBuffer();
  std::string typeName = modResponse::DispatchResponse(tokens);
  std::string payload = modResponseFunctions::extractPayload(tokens, gExpectedLength);
  tokens.clear();
  Variant respHEX(payload);
  Variant respINT = modHexAscInt::Hex2Int(respHEX);
  Variant respString = modHexAscInt::Hex2Str(respHEX);
  if (gXMControl) {
    // Passed as the buffer itself: what the host assigns is what reassembly goes on with.
    Variant all(std::move(gRxBuffer));
    try {
      gXMControl->RaiseRespRAWALL(all);
    } catch (...) {
      setBuffer(hexText(all));
      throw;
    }
    setBuffer(hexText(all));
  }
  if (gXMControl) {
    Variant respTYPE(std::move(typeName));
    gXMControl->RaiseRespRAW(respHEX, respString, respINT, respTYPE);
  }
}

}  // namespace

void ProcessIncoming(const std::string& data) {
  SettleOnExit settle;
  // Every step reads Message2Hex of the data afresh. It is pure except when it refuses an
  // over-long text, which it reports on every call; only then is it asked again.
  const Variant dataValue(data);
  const std::string hex = hexText(modHexAscInt::Message2Hex(dataValue));
  const bool refused = data.size() > 32767;
  auto hexOfData = [&] { return refused ? hexText(modHexAscInt::Message2Hex(dataValue)) : hex; };

  // 1
  gPieceCount += countSpaces(hex) + 1;
  if (!gBufferSettled) {
    gRxBuffer += hex;
    gRxBuffer += ' ';
  }
  // 2
  if (gXMControl) {
    Variant single(hexOfData());
    gXMControl->RaiseRespSingle(single);
  }
  // 3
  if (gPieceCount == 4) {
    int32_t length = modResponseFunctions::extractLength(gRxBuffer);
    if (length > 32767) throw overflow();
    gExpectedLength = static_cast<int16_t>(length);
    gLengthKnown = true;
  }
  // 4
  if (gLengthKnown && gExpectedLength <= kLongestDeliverable &&
      gPieceCount == gExpectedLength + 4 && gXMControl) {
    deliverFrame();
  }
  // 5. Message2Hex writes upper case with no surrounding space: nothing to trim or fold.
  if (gPrevWas5A && hexOfData() == "A5") {
    setBuffer("5A A5 ");
    gLengthKnown = false;
  }
  // 6
  gPrevWas5A = hexOfData() == "5A";
}

size_t rxBufferSizeForTesting() {
  return gRxBuffer.size();
}

void resetReceiveStateForTesting() {
  gRxBuffer.clear();
  gPrevWas5A = false;
  gLengthKnown = false;
  gExpectedLength = 0;
  gPieceCount = 0;
  gBufferSettled = false;
}

}  // namespace corvane::modIncommingProcessor
