#include "convert/hex_pieces.h"

#include <string>

#include "automation/failure.h"

namespace corvane::modHexAscInt {

uint8_t hexPieceValue(std::string_view piece) {
  if (piece.empty()) throw typeMismatch("empty hex piece");
  unsigned value = 0;
  for (char c : piece) {
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      throw typeMismatch("\"" + std::string(piece.substr(0, 16)) + "\" is not a hex number");
    value = value * 16 + digit;
    if (value > 255)
      throw overflow("\"" + std::string(piece.substr(0, 16)) + "\" does not fit a byte");
  }
  return static_cast<uint8_t>(value);
}

}  // namespace corvane::modHexAscInt
