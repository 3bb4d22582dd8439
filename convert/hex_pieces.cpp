// SPDX-License-Identifier: MIT
#include "convert/hex_pieces.h"

#include <string>

#include "automation/failure.h"

namespace corvane::modHexAscInt::detail {

// Chooses the failure for a piece that pieceByteOrRefused turned down, scanning it again to tell
// overflow ("1FF") from type mismatch ("1G"); the message quotes at most 16 characters.
void refusePiece(std::string_view piece) {
  if (piece.empty()) throw typeMismatch("empty hex piece");
  std::string shown = "\"" + std::string(piece.substr(0, 16)) + "\"";
  unsigned value = 0;
  if (scanPiece(piece, value) == PieceFault::TooLarge)
    throw overflow(shown + " does not fit a byte");
  throw typeMismatch(shown + " is not a hex number");
}

}  // namespace corvane::modHexAscInt::detail
