#pragma once
// The one reading of hex text: split at single spaces, empty pieces skipped, each other
// piece a hexadecimal number of any length and case with a value 0..255.

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane::modHexAscInt {

namespace detail {

inline constexpr uint8_t kNotHex = 0xFF;

inline constexpr std::array<uint8_t, 256> kDigitValue = [] {
  std::array<uint8_t, 256> table{};
  table.fill(kNotHex);
  for (int c = '0'; c <= '9'; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c)
    table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c)
    table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
  return table;
}();

// The failure of a piece that is empty, not hex, or above 255.
[[noreturn]] void refusePiece(std::string_view piece, bool tooLarge);

}  // namespace detail

// The byte of one piece; fails with type mismatch (not hex) or overflow (above 255). Inline:
// it runs for every byte of every received frame, several times.
inline uint8_t hexPieceValue(std::string_view piece) {
  if (piece.empty()) detail::refusePiece(piece, false);
  unsigned value = 0;
  for (char c : piece) {
    unsigned digit = detail::kDigitValue[static_cast<unsigned char>(c)];
    if (digit == detail::kNotHex) detail::refusePiece(piece, false);
    value = value * 16 + digit;
    if (value > 255) detail::refusePiece(piece, true);
  }
  return static_cast<uint8_t>(value);
}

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
