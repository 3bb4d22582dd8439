// SPDX-License-Identifier: MIT
#pragma once
// The receive rules read word for word: the whole buffer is split again at every step of
// every byte. Tests compare the real reassembly against it; the benchmark measures it.

#include <string>

#include "automation/conversions.h"
#include "automation/failure.h"
#include "control/xmcontrol_internal.h"
#include "convert/hex_pieces.h"
#include "convert/hexascint.h"
#include "link/response_routing.h"

namespace corvane::testing {

class LiteralReceiver {
 public:
  void process(const std::string& data) {
    using namespace modHexAscInt;
    buffer() += text(Message2Hex(Variant(data))) + " ";
    if (gXMControl) {
      Variant single(text(Message2Hex(Variant(data))));
      gXMControl->RaiseRespSingle(single);
    }
    if (pieceCount() == 4) {
      int32_t length = modResponseFunctions::extractLength(buffer());
      if (length > 32767) throw overflow();
      expectedLength = static_cast<int16_t>(length);
      lengthKnown = true;
    }
    // A completion count beyond 16 bits is never reached.
    if (lengthKnown && expectedLength + 4 <= 32767 && pieceCount() == expectedLength + 4 &&
        gXMControl) {
      // The payload is the completed frame's own: a host handler that takes more bytes while
      // the typed event runs must not hand respRAW the pieces of the frame that followed.
      TokenList frame = tokens();
      int16_t length = expectedLength;
      std::string typeName = modResponse::DispatchResponse(frame);
      std::string payload = modResponseFunctions::extractPayload(frame, length);
      Variant respHEX(payload);
      Variant respINT = Hex2Int(respHEX);
      Variant respString = Hex2Str(respHEX);
      // The buffer itself, by reference: bytes that arrive while the host holds it land in it.
      if (gXMControl) {
        try {
          gXMControl->RaiseRespRAWALL(rx);
        } catch (...) {
          buffer();
          throw;
        }
        buffer();
      }
      if (gXMControl) {
        Variant respTYPE(typeName);
        gXMControl->RaiseRespRAW(respHEX, respString, respINT, respTYPE);
      }
    }
    if (prevWas5A && text(Message2Hex(Variant(data))) == "A5") {
      buffer() = "5A A5 ";
      lengthKnown = false;
    }
    prevWas5A = text(Message2Hex(Variant(data))) == "5A";
  }

  // The buffer is a text: whatever a host assigned to it is read as one.
  std::string& buffer() {
    if (rx.type() != VarType::Str) rx = Variant(text(rx));
    return rx.str();
  }

  Variant rx{std::string()};
  bool prevWas5A = false;
  bool lengthKnown = false;
  int16_t expectedLength = 0;

 private:
  static std::string text(const Variant& v) { return textOf(v); }
  TokenList tokens() {
    TokenList out;
    modHexAscInt::forEachPiece(buffer(), [&](std::string_view p) { out.emplace_back(p); });
    return out;
  }
  int64_t pieceCount() { return static_cast<int64_t>(tokens().size()) - 1; }
};

}  // namespace corvane::testing
