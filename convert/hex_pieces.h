#pragma once
// The one reading of hex text: split at single spaces, empty pieces skipped, each other
// piece a hexadecimal number of any length and case with a value 0..255.

#include <cstdint>
#include <string_view>

namespace corvane::modHexAscInt {

// The byte of one piece; fails with type mismatch (not hex) or overflow (above 255).
uint8_t hexPieceValue(std::string_view piece);

// Calls fn(piece) for every piece of the text, empty ones included, in order.
template <class F>
void forEachPiece(std::string_view text, F&& fn) {
  size_t start = 0;
  while (true) {
    size_t space = text.find(' ', start);
    if (space == std::string_view::npos) {
      fn(text.substr(start));
      return;
    }
    fn(text.substr(start, space - start));
    start = space + 1;
  }
}

}  // namespace corvane::modHexAscInt
