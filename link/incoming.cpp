// SPDX-License-Identifier: MIT
// Reassembly of the receiver's frames from the byte stream.
//
// The port hands over one character per notification, and a frame is complete only when its
// declared length has arrived: "5A A5", a two-byte length, a command byte and the rest. The
// rules are stated for a text buffer of hex pieces that is split again at every step of every
// byte; tests/support/literal_receiver.h reads them word for word and stays the oracle the
// tests compare this file against. Splitting per byte is quadratic in a stream without
// headers, so the rules are kept here with counts instead:
//
// - the pieces are counted as bytes arrive, the length field is read once when the fourth
//   piece lands, and the token list is built only when a frame completes;
// - whenever nothing but a header can ever matter again (the frame has been delivered, its
//   length overflowed, or the length can never be reached), appended text is no longer
//   stored: no event could show it, and the next header replaces the buffer anyway. So a
//   stream without headers holds at most 32767 pieces (a declared length of 32763 plus four),
//   under 100 KiB.
//
// What makes it delicate is the host. Its handlers receive the byte and the buffer by
// reference and may change either; and a handler may run an event loop, and so take more
// bytes, while an outer call is still half-way through its steps. Those bytes join the same
// buffer, which is therefore settled only when the outermost call ends; and while the host
// holds the buffer in respRAWALL they are appended to the very value it holds.
#include "link/incoming.h"

#include <algorithm>
#include <cstdint>

#include "automation/conversions.h"
#include "automation/failure.h"
#include "control/xmcontrol_internal.h"
#include "convert/hex_pieces.h"
#include "convert/hexascint.h"
#include "link/response_routing.h"

namespace corvane::modIncommingProcessor {

namespace {

// The longest declared length whose completion count still fits 16 bits.
constexpr int32_t kLongestDeliverable = 32767 - 4;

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

// One received character as the rules read it: its hex text, and whether it is a header byte.
class ByteReading {
 public:
  explicit ByteReading(const std::string& data)
      : data_(data), hexValue_(modHexAscInt::Message2Hex(data_)) {
    refused_ = hexValue_.type() != VarType::Str;
    hex_ = &textRef(hexValue_, scratch_);
    // Compared ahead, since the text itself goes to the respSingle event, whose sink may
    // change it.
    isA5_ = !refused_ && *hex_ == std::string_view("A5");
    is5A_ = !refused_ && *hex_ == std::string_view("5A");
  }

  const std::string& hex() const { return *hex_; }
  // The value the respSingle event hands out. Message2Hex is pure except when it refuses an
  // over-long text, which it reports on every call: only then is it asked again, as the rules
  // ask at every reading.
  void announce(XMControlPrivate& live) {
    if (refused_) {
      Variant single(readAgain());
      live.RaiseRespSingle(single);
    } else {
      live.RaiseRespSingle(hexValue_);  // read for the last time here
    }
  }
  bool readsAsA5() const { return refused_ ? readAgain() == "A5" : isA5_; }
  bool readsAs5A() const { return refused_ ? readAgain() == "5A" : is5A_; }

 private:
  std::string readAgain() const { return textOf(modHexAscInt::Message2Hex(data_)); }

  const Variant data_;
  Variant hexValue_;
  std::string scratch_;
  const std::string* hex_ = nullptr;
  bool refused_ = false;
  bool isA5_ = false;
  bool is5A_ = false;
};

// The receive state of one thread and the steps of reassembly over it.
class Reassembly {
 public:
  // Inlined into ProcessIncoming, which the benchmarks and profiles name.
  [[gnu::always_inline]] inline void receive(const std::string& data);
  size_t bufferSize() const { return gRxBuffer.size(); }
  // Back to the initial values, outside any call.
  void reset();
  // The frame under way lost bytes: it never completes, and the next header starts anew.
  void abandonFrame() {
    abandoned_ = true;
    gLengthKnown = false;
  }
  // A new stream: from the initial values, or, inside a call (a host handler that opens the
  // port again), as a frame lost and no header half seen.
  void startNewStream() {
    if (depth_ == 0) {
      reset();
      return;
    }
    abandonFrame();
    gPrevWas5A = false;
  }

 private:
  // Counts a call for as long as it runs: more than one while a host handler takes bytes.
  struct Entered {
    Reassembly& r;
    explicit Entered(Reassembly& state) : r(state) { ++r.depth_; }
    ~Entered() {
      if (--r.depth_ == 0) r.settleIfUnreadable();
    }
  };

  void appendByte(const std::string& hex);
  void announceByte(ByteReading& byte);
  void readLengthAtFourPieces();
  void deliverIfComplete();
  void restartAtHeader(const ByteReading& byte);
  void deliverFrame();
  void lendBufferToRespRAWALL();

  std::string& bufferText();
  void recount();
  void setBuffer(std::string text);
  void settleIfUnreadable();
  TokenList splitBuffer();

  // The module state the rules name.
  std::string gRxBuffer;
  bool gPrevWas5A = false;
  bool gLengthKnown = false;
  int16_t gExpectedLength = 0;
  // Spaces in the buffer as the rules build it, whether or not its text is still stored.
  int64_t pieceCount_ = 0;
  // Set while no event can ever show the buffer again before the next header.
  bool settled_ = false;
  // Set from an abandoned frame to the next header.
  bool abandoned_ = false;
  // Calls of ProcessIncoming under way on this thread.
  int depth_ = 0;
  // The host's respRAWALL value while its handler runs: the buffer itself until it returns.
  Variant* lent_ = nullptr;
};

// What each byte looks up is a plain pointer, with no initialisation guard to test first;
// the state it points to is made at a thread's first use and goes with the thread. (Every
// lookup of a thread-local of a shared library is a call: it is made once per byte.)
thread_local constinit Reassembly* tState = nullptr;

struct OwnedState {
  Reassembly state;
  ~OwnedState() { tState = nullptr; }
};

[[gnu::noinline]] Reassembly& firstUseOfState() {
  thread_local OwnedState owned;
  tState = &owned.state;
  return owned.state;
}

Reassembly& receiveState() {
  if (Reassembly* st = tState) [[likely]]
    return *st;
  return firstUseOfState();
}

int64_t countSpaces(std::string_view text) {
  return static_cast<int64_t>(modHexAscInt::spaceCount(text));
}

inline void Reassembly::receive(const std::string& data) {
  Entered entered(*this);
  ByteReading byte(data);
  appendByte(byte.hex());
  announceByte(byte);
  readLengthAtFourPieces();
  deliverIfComplete();
  restartAtHeader(byte);
  gPrevWas5A = byte.readsAs5A();
}

void Reassembly::appendByte(const std::string& hex) {
  // A host holding the buffer may have rewritten it since the count was taken.
  if (lent_) recount();
  pieceCount_ += countSpaces(hex) + 1;
  if (!settled_) {
    std::string& rx = bufferText();
    rx += hex;
    rx += ' ';
  }
}

void Reassembly::announceByte(ByteReading& byte) {
  if (XMControlPrivate* live = gXMControl.get()) {
    byte.announce(*live);
    if (lent_) recount();
  }
}

void Reassembly::readLengthAtFourPieces() {
  if (pieceCount_ != 4 || abandoned_) return;
  int32_t length = modResponseFunctions::extractLength(bufferText());
  if (length > 32767) throw overflow();
  gExpectedLength = static_cast<int16_t>(length);
  gLengthKnown = true;
}

void Reassembly::deliverIfComplete() {
  if (gLengthKnown && gExpectedLength <= kLongestDeliverable &&
      pieceCount_ == gExpectedLength + 4 && gXMControl)
    deliverFrame();
}

void Reassembly::restartAtHeader(const ByteReading& byte) {
  // Message2Hex writes upper case with no surrounding space: nothing to trim or fold.
  if (gPrevWas5A && byte.readsAsA5()) {
    setBuffer("5A A5 ");
    gLengthKnown = false;
    abandoned_ = false;
  }
}

void Reassembly::deliverFrame() {
  TokenList tokens = splitBuffer();
  // Read ahead of the dispatch so that the handler can own the list: it cannot fail, since
  // the list holds exactly the length plus five elements, and nothing observes it.
  std::string payload = modResponseFunctions::extractPayload(tokens, gExpectedLength);
  std::string typeName = modResponse::DispatchResponse(std::move(tokens));
  Variant respHEX(std::move(payload));
  Variant respINT = modHexAscInt::Hex2Int(respHEX);
  Variant respString = modHexAscInt::Hex2Str(respHEX);
  if (gXMControl) lendBufferToRespRAWALL();
  if (gXMControl) {
    Variant respTYPE(std::move(typeName));
    gXMControl->RaiseRespRAW(respHEX, respString, respINT, respTYPE);
  }
}

void Reassembly::lendBufferToRespRAWALL() {
  if (Variant* held = lent_) {
    // A frame completed by bytes taken inside an outer respRAWALL handler: the same value.
    try {
      gXMControl->RaiseRespRAWALL(*held);
    } catch (...) {
      recount();
      throw;
    }
    recount();
    return;
  }
  // Passed as the buffer itself: what the host assigns is what reassembly goes on with.
  Variant all(std::move(gRxBuffer));
  gRxBuffer.clear();
  lent_ = &all;
  try {
    gXMControl->RaiseRespRAWALL(all);
  } catch (...) {
    lent_ = nullptr;
    setBuffer(takeText(std::move(all)));
    throw;
  }
  lent_ = nullptr;
  setBuffer(takeText(std::move(all)));
}

// The buffer's text: while a host holds it, whatever it assigned, read as a text.
std::string& Reassembly::bufferText() {
  if (!lent_) [[likely]]
    return gRxBuffer;
  if (lent_->type() != VarType::Str) *lent_ = Variant(textOf(*lent_));
  return lent_->str();
}

// After the host may have rewritten the buffer.
void Reassembly::recount() {
  pieceCount_ = countSpaces(bufferText());
  settled_ = false;
}

void Reassembly::setBuffer(std::string text) {
  bufferText() = std::move(text);
  recount();
}

// Drops the stored text once no later step can read it: the length field is read only at
// four pieces, and completion needs a count the buffer has not passed yet.
void Reassembly::settleIfUnreadable() {
  if (settled_) return;
  bool lengthStillRead = pieceCount_ < 4 && !abandoned_;
  bool canComplete =
      gLengthKnown && gExpectedLength <= kLongestDeliverable && pieceCount_ < gExpectedLength + 4;
  if (lengthStillRead || canComplete) return;
  settled_ = true;
  // Keep the room of an ordinary frame for the next one; give back what a long one took.
  if (gRxBuffer.capacity() > 4096)
    std::string().swap(gRxBuffer);
  else
    gRxBuffer.clear();
}

void Reassembly::reset() {
  gRxBuffer.clear();
  gPrevWas5A = false;
  gLengthKnown = false;
  gExpectedLength = 0;
  pieceCount_ = 0;
  settled_ = false;
  abandoned_ = false;
}

TokenList Reassembly::splitBuffer() {
  TokenList tokens;
  tokens.reserve(static_cast<size_t>(pieceCount_) + 1);
  modHexAscInt::forEachPiece(bufferText(),
                             [&](std::string_view piece) { tokens.emplace_back(piece); });
  return tokens;
}

}  // namespace

void ProcessIncoming(const std::string& data) {
  receiveState().receive(data);
}

void RestartAtNextHeader() {
  receiveState().abandonFrame();
}

void StartNewConnection() {
  receiveState().startNewStream();
}

size_t rxBufferSizeForTesting() {
  return receiveState().bufferSize();
}

void resetReceiveStateForTesting() {
  receiveState().reset();
}

}  // namespace corvane::modIncommingProcessor
