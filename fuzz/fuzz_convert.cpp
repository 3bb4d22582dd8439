// SPDX-License-Identifier: MIT
// Hex, decimal and display texts and arbitrary values through the conversions and Convert.
#include "automation/conversions.h"
#include "automation/failure.h"
#include "convert/hexascint.h"
#include "fuzz/fuzz_support.h"

using namespace corvane;

// Builds one value and one 16-bit number from the input and runs them through a conversion picked
// by the first byte. That byte's high bit chooses an arbitrary Variant over plain text, and its
// remainder by 10 chooses the case: 0x87 is 135, so a Variant is built and case 5 runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XMControl& control = fuzzing::liveControl();
  fuzzing::Input in(data, size);
  uint8_t which = in.byte();
  Variant value = (which & 0x80) ? in.variant() : Variant(in.rest());
  int16_t n = static_cast<int16_t>(in.byte() | in.byte() << 8);
  namespace h = modHexAscInt;
  switch (which % 10) {
    case 0:
      h::Hex2Str(value);
      break;
    case 1:
      h::Hex2Int(value);
      break;
    case 2:
      h::Message2Hex(value);
      break;
    case 3:
      h::Message2String(value);
      break;
    case 4:
      h::Message2Int(value);
      break;
    case 5:
      h::Int2HexSingle(n);
      h::Int2HexDelimated(n);
      break;
    case 6:
      h::Int2StringSingle(n);
      h::Int2StringDelimated(n);
      break;
    default: {
      // Codes run from 0 to 3, one past the three formats Convert knows.
      int32_t from = in.byte() % 4, to = in.byte() % 4;
      // Remainders 0, 1 and 2 become -1, 0 and 1.
      int16_t delimited = static_cast<int16_t>(in.byte() % 3) - 1;
      control.Convert(value, from, to, delimited);
      try {
        leadingI2(value);
        compareValues(value, Variant(n));
      } catch (const Failure&) {
      }
    }
  }
  return 0;
}
