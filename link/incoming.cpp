// SPDX-License-Identifier: MIT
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
//
// A host handler may run an event loop, and so take more bytes, while an outer call is still
// half-way through its steps. Those bytes join the same buffer, which is therefore settled
// only when the outermost call ends; and while the host holds the buffer in respRAWALL they
// are appended to the very value it holds.

namespace corvane::modIncommingProcessor {

namespace {

// The longest declared length whose completion count still fits 16 bits.
constexpr int32_t kLongestDeliverable = 32767 - 4;

// One thread-local block, looked up once per byte and handed down: every lookup of a
// thread-local of a shared library is a call.
struct ReceiveState {
  std::string gRxBuffer;
  bool gPrevWas5A = false;
  bool gLengthKnown = false;
  int16_t gExpectedLength = 0;
  // Spaces in the buffer as the rules build it, whether or not its text is still stored.
  int64_t gPieceCount = 0;
  // Set while no event can ever show the buffer again before the next header.
  bool gBufferSettled = false;
  // Calls of ProcessIncoming under way on this thread: more than one while a host handler
  // takes bytes.
  int depth = 0;
  // The host's respRAWALL value while its handler runs: the buffer itself until it returns.
  Variant* lent = nullptr;
};
// What each byte looks up is a plain pointer, with no initialisation guard to test first;
// the state it points to is made at a thread's first use and goes with the thread.
thread_local constinit ReceiveState* tState = nullptr;

struct OwnedState {
  ReceiveState state;
  ~OwnedState() { tState = nullptr; }
};

[[gnu::noinline]] ReceiveState& firstUseOfState() {
  thread_local OwnedState owned;
  tState = &owned.state;
  return owned.state;
}

ReceiveState& receiveState() {
  if (ReceiveState* st = tState) [[likely]]
    return *st;
  return firstUseOfState();
}

int64_t countSpaces(std::string_view text) {
  return static_cast<int64_t>(modHexAscInt::spaceCount(text));
}

// The buffer's text: while a host holds it, whatever it assigned, read as a text.
std::string& rxText(ReceiveState& st) {
  if (!st.lent) [[likely]]
    return st.gRxBuffer;
  if (st.lent->type() != VarType::Str) *st.lent = Variant(textOf(*st.lent));
  return st.lent->str();
}

// After the host may have rewritten the buffer.
void recount(ReceiveState& st) {
  st.gPieceCount = countSpaces(rxText(st));
  st.gBufferSettled = false;
}

void setBuffer(ReceiveState& st, std::string text) {
  rxText(st) = std::move(text);
  recount(st);
}

// Drops the stored text once no later step can read it: the length field is read only at
// four pieces, and completion needs a count the buffer has not passed yet.
void settleIfUnreadable(ReceiveState& st) {
  [[maybe_unused]] auto& [gRxBuffer, gPrevWas5A, gLengthKnown, gExpectedLength, gPieceCount,
                          gBufferSettled, depth, lent] = st;
  if (gBufferSettled) return;
  bool lengthStillRead = gPieceCount < 4;
  bool canComplete =
      gLengthKnown && gExpectedLength <= kLongestDeliverable && gPieceCount < gExpectedLength + 4;
  if (lengthStillRead || canComplete) return;
  gBufferSettled = true;
  // Keep the room of an ordinary frame for the next one; give back what a long one took.
  if (gRxBuffer.capacity() > 4096)
    std::string().swap(gRxBuffer);
  else
    gRxBuffer.clear();
}

struct Entered {
  ReceiveState& st;
  explicit Entered(ReceiveState& state) : st(state) { ++st.depth; }
  ~Entered() {
    if (--st.depth == 0) settleIfUnreadable(st);
  }
};

// A conversion result's text, without a copy when it holds one.
const std::string& textRef(const Variant& v, std::string& scratch) {
  if (v.type() == VarType::Str) return v.str();
  scratch = textOf(v);
  return scratch;
}

// The text form of a conversion's result, taken over when it is already a text.
std::string takeText(Variant&& v) {
  return v.type() == VarType::Str ? std::move(v.str()) : textOf(v);
}

TokenList splitBuffer(ReceiveState& st) {
  TokenList tokens;
  tokens.reserve(static_cast<size_t>(st.gPieceCount) + 1);
  modHexAscInt::forEachPiece(rxText(st),
                             [&](std::string_view piece) { tokens.emplace_back(piece); });
  return tokens;
}

void deliverFrame(ReceiveState& st) {
  [[maybe_unused]] auto& [gRxBuffer, gPrevWas5A, gLengthKnown, gExpectedLength, gPieceCount,
                          gBufferSettled, depth, lent] = st;
  TokenList tokens = splitBuffer(st);
  // Read ahead of the dispatch so that the handler can own the list: it cannot fail, since
  // the list holds exactly the length plus five elements, and nothing observes it.
  std::string payload = modResponseFunctions::extractPayload(tokens, gExpectedLength);
  std::string typeName = modResponse::DispatchResponse(std::move(tokens));
  Variant respHEX(std::move(payload));
  Variant respINT = modHexAscInt::Hex2Int(respHEX);
  Variant respString = modHexAscInt::Hex2Str(respHEX);
  if (gXMControl) {
    if (Variant* held = st.lent) {
      // A frame completed by bytes taken inside an outer respRAWALL handler: the same value.
      try {
        gXMControl->RaiseRespRAWALL(*held);
      } catch (...) {
        recount(st);
        throw;
      }
      recount(st);
    } else {
      // Passed as the buffer itself: what the host assigns is what reassembly goes on with.
      Variant all(std::move(gRxBuffer));
      gRxBuffer.clear();
      st.lent = &all;
      try {
        gXMControl->RaiseRespRAWALL(all);
      } catch (...) {
        st.lent = nullptr;
        setBuffer(st, takeText(std::move(all)));
        throw;
      }
      st.lent = nullptr;
      setBuffer(st, takeText(std::move(all)));
    }
  }
  if (gXMControl) {
    Variant respTYPE(std::move(typeName));
    gXMControl->RaiseRespRAW(respHEX, respString, respINT, respTYPE);
  }
}

}  // namespace

void ProcessIncoming(const std::string& data) {
  ReceiveState& st = receiveState();
  [[maybe_unused]] auto& [gRxBuffer, gPrevWas5A, gLengthKnown, gExpectedLength, gPieceCount,
                          gBufferSettled, depth, lent] = st;
  Entered entered(st);
  // Every step reads Message2Hex of the data afresh. It is pure except when it refuses an
  // over-long text, which it reports on every call; only then is it asked again.
  const Variant dataValue(data);
  Variant hexValue = modHexAscInt::Message2Hex(dataValue);
  std::string scratch;
  const std::string& hex = textRef(hexValue, scratch);
  const bool refused = hexValue.type() != VarType::Str;
  // A refused (over-long) text is asked again, and so reported again, at every reading.
  auto readAgain = [&] { return textOf(modHexAscInt::Message2Hex(dataValue)); };
  // Compared ahead, since the text itself goes to the respSingle event, whose sink may change it.
  const bool isA5 = !refused && hex == std::string_view("A5");
  const bool is5A = !refused && hex == std::string_view("5A");
  auto readsAs = [&](std::string_view byte, bool known) {
    return refused ? readAgain() == byte : known;
  };

  // 1. A host holding the buffer may have rewritten it since the count was taken.
  if (st.lent) recount(st);
  gPieceCount += countSpaces(hex) + 1;
  if (!gBufferSettled) {
    std::string& rx = rxText(st);
    rx += hex;
    rx += ' ';
  }
  // 2
  if (XMControl* live = gXMControl) {
    if (refused) {
      Variant single(readAgain());
      live->RaiseRespSingle(single);
    } else {
      live->RaiseRespSingle(hexValue);  // read for the last time above
    }
    if (st.lent) recount(st);
  }
  // 3
  if (gPieceCount == 4) {
    int32_t length = modResponseFunctions::extractLength(rxText(st));
    if (length > 32767) throw overflow();
    gExpectedLength = static_cast<int16_t>(length);
    gLengthKnown = true;
  }
  // 4
  if (gLengthKnown && gExpectedLength <= kLongestDeliverable &&
      gPieceCount == gExpectedLength + 4 && gXMControl) {
    deliverFrame(st);
  }
  // 5. Message2Hex writes upper case with no surrounding space: nothing to trim or fold.
  if (gPrevWas5A && readsAs("A5", isA5)) {
    setBuffer(st, "5A A5 ");
    gLengthKnown = false;
  }
  // 6
  gPrevWas5A = readsAs("5A", is5A);
}

size_t rxBufferSizeForTesting() {
  [[maybe_unused]] auto& [gRxBuffer, gPrevWas5A, gLengthKnown, gExpectedLength, gPieceCount,
                          gBufferSettled, depth, lent] = receiveState();
  return gRxBuffer.size();
}

void resetReceiveStateForTesting() {
  [[maybe_unused]] auto& [gRxBuffer, gPrevWas5A, gLengthKnown, gExpectedLength, gPieceCount,
                          gBufferSettled, depth, lent] = receiveState();
  gRxBuffer.clear();
  gPrevWas5A = false;
  gLengthKnown = false;
  gExpectedLength = 0;
  gPieceCount = 0;
  gBufferSettled = false;
}

}  // namespace corvane::modIncommingProcessor
