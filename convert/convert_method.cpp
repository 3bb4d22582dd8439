// SPDX-License-Identifier: MIT
// The public Convert method: a dispatcher over the modHexAscInt routines.
#include "automation/conversions.h"
#include "control/xmcontrol_internal.h"
#include "convert/hexascint.h"

namespace corvane {

namespace {
bool isForm(int32_t form) {
  return form == Hex_Command || form == String_Command || form == INT_Command;
}
}  // namespace

Variant XMControl::Convert(Variant& Message, int32_t& ConvertFrom, int32_t& ConvertTo,
                           int16_t& IntStringSpaceDelimated) {
  using namespace modHexAscInt;
  // Forms outside the enumeration are an answer, not a failure.
  if (!isForm(ConvertFrom) || !isForm(ConvertTo)) return Variant(int16_t{-1});

  Variant result;
  switch (ConvertFrom) {
    case Hex_Command:
      if (ConvertTo == Hex_Command) result = Message;
      if (ConvertTo == String_Command) result = Hex2Str(Message);
      if (ConvertTo == INT_Command) result = Hex2Int(Message);
      break;
    case String_Command:
      if (ConvertTo == Hex_Command) result = Message2Hex(Message);
      if (ConvertTo == String_Command) result = Message2String(Message);
      if (ConvertTo == INT_Command) result = Message2Int(Message);
      break;
    case INT_Command: {
      const bool delimited = IntStringSpaceDelimated == -1;  // True exactly; 1 is not True
      if (ConvertTo == INT_Command) {
        result = Message;
        break;
      }
      // A Message that is no 16-bit number runs no conversion and leaves the result empty.
      d_->resumeNext(source::Convert)([&] {
        const int16_t n = toI2(Message);
        if (ConvertTo == Hex_Command)
          result = delimited ? Int2HexDelimated(n) : Int2HexSingle(n);
        else
          result = delimited ? Int2StringDelimated(n) : Int2StringSingle(n);
      });
      break;
    }
  }
  return result;
}

}  // namespace corvane
