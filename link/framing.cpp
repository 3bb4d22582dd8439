// SPDX-License-Identifier: MIT
#include "link/framing.h"

#include "automation/failure.h"
#include "control/xmcontrol_internal.h"
#include "convert/hex_pieces.h"

namespace corvane::modHexAscInt {
namespace {

// The bytes of every non-empty piece; a bad piece is reported and adds nothing. Each piece
// first goes through `count`, a statement of its own.
template <class Count>
std::string bytesOfHexText(std::string_view hexText, Count&& count) {
  ResumeNext step = liveResumeNext(source::Hex2Int);
  std::string payload;
  forEachPiece(hexText, [&](std::string_view piece) {
    if (piece.empty()) return;
    step([&] { count(); });
    step([&] { payload.push_back(static_cast<char>(hexPieceValue(piece))); });
  });
  return payload;
}

}  // namespace

std::string Hex2Frame(const std::string& hexText) {
  // The count is a signed 16-bit number: from the 32768th piece on it overflows and stays.
  int16_t count = 0;
  std::string payload = bytesOfHexText(hexText, [&] {
    if (count == INT16_MAX) throw overflow();
    ++count;
  });
  std::string frame = "\x5A\xA5";
  frame.push_back(static_cast<char>(count / 256));
  frame.push_back(static_cast<char>(count % 256));
  frame += payload;
  frame += "\xED\xED";
  return frame;
}

std::string Hex2Raw(const std::string& hexText) {
  return bytesOfHexText(hexText, [] {});
}

}  // namespace corvane::modHexAscInt
