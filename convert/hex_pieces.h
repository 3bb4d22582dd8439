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
  // Pieces are mostly two characters long: a plain scan beats a search call per piece.
  const char* start = text.data();
  const char* const end = start + text.size();
  for (const char* p = start; p != end; ++p) {
    if (*p != ' ') continue;
    fn(std::string_view(start, static_cast<size_t>(p - start)));
    start = p + 1;
  }
  fn(std::string_view(start, static_cast<size_t>(end - start)));
}

}  // namespace corvane::modHexAscInt
