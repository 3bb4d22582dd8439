#include "convert/hex_pieces.h"

#include <array>
#include <string>

#include "automation/failure.h"

namespace corvane::modHexAscInt {

namespace {

constexpr uint8_t kNotHex = 0xFF;

constexpr std::array<uint8_t, 256> kDigitValue = [] {
  std::array<uint8_t, 256> table{};
  table.fill(kNotHex);
  for (int c = '0'; c <= '9'; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c)
    table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c)
    table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
  return table;
}();

}  // namespace

uint8_t hexPieceValue(std::string_view piece) {
  if (piece.empty()) throw typeMismatch("empty hex piece");
  unsigned value = 0;
  for (char c : piece) {
    unsigned digit = kDigitValue[static_cast<unsigned char>(c)];
    if (digit == kNotHex)
      throw typeMismatch("\"" + std::string(piece.substr(0, 16)) + "\" is not a hex number");
    value = value * 16 + digit;
    if (value > 255)
      throw overflow("\"" + std::string(piece.substr(0, 16)) + "\" does not fit a byte");
  }
  return static_cast<uint8_t>(value);
}

}  // namespace corvane::modHexAscInt
