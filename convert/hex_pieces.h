// SPDX-License-Identifier: MIT
#pragma once
// The one reading of hex text: split at single spaces, empty pieces skipped, each other
// piece a hexadecimal number of any length and case with a value 0..255.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

enum class PieceFault { None, NotHex, TooLarge };

// Reads the digits from the left up to the first fault.
inline PieceFault scanPiece(std::string_view piece, unsigned& value) {
  value = 0;
  for (char c : piece) {
    unsigned digit = kDigitValue[static_cast<unsigned char>(c)];
    if (digit == kNotHex) return PieceFault::NotHex;
    value = value * 16 + digit;
    if (value > 255) return PieceFault::TooLarge;
  }
  return PieceFault::None;
}

// The failure of a piece that is empty, not hex, or above 255.
[[noreturn]] void refusePiece(std::string_view piece);

}  // namespace detail

// The byte of one piece, or -1 where hexPieceValue fails. Inline: it runs for every byte of
// every received frame, several times; the received pieces are all two digits long.
inline int pieceByteOrRefused(std::string_view piece) {
  if (piece.size() == 2) {
    unsigned high = detail::kDigitValue[static_cast<unsigned char>(piece[0])];
    unsigned low = detail::kDigitValue[static_cast<unsigned char>(piece[1])];
    return (high | low) < 16 ? static_cast<int>(high * 16 + low) : -1;
  }
  unsigned value = 0;
  if (piece.empty() || detail::scanPiece(piece, value) != detail::PieceFault::None) return -1;
  return static_cast<int>(value);
}

// The byte of one piece; fails with type mismatch (not hex) or overflow (above 255).
inline uint8_t hexPieceValue(std::string_view piece) {
  int byte = pieceByteOrRefused(piece);
  if (byte < 0) detail::refusePiece(piece);
  return static_cast<uint8_t>(byte);
}

// The spaces in a text, one less than its pieces. Eight characters a step: the receive
// buffer is counted again after every frame.
inline size_t spaceCount(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  size_t count = 0;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    uint64_t x = word ^ (kOnes * ' ');  // a zero byte for each space
    // The high bit of each byte set where x is not zero, without carries between bytes.
    uint64_t nonZero = ((x & kLow7) + kLow7) | x;
    count += ((~nonZero >> 7) & kOnes) * kOnes >> 56;
  }
  for (; i < text.size(); ++i) count += text[i] == ' ';
  return count;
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
