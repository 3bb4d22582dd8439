// SPDX-License-Identifier: MIT
#pragma once
// Byte streams from the receiver and the frames the header rule makes of them: one table for
// the reassembly fed byte by byte in-process and for the same streams arriving on a
// pseudo-terminal.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::testing {

struct ReceiveStream {
  const char* name;
  const char* bytes;                // hex bytes, as sim::test::bytes reads them
  std::vector<std::string> frames;  // each respRAW as its type name, a space and respHEX
  std::vector<size_t> overflows;    // the bytes whose length field overflows
};

inline void PrintTo(const ReceiveStream& s, std::ostream* os) {
  *os << s.name;
}

inline std::vector<ReceiveStream> receiveStreams() {
  return {
      {"BackToBack",
       "5A A5 00 01 E1 ED ED 5A A5 00 02 FF 07 ED ED",
       {"respDeactivationIndicated E1  ", "respFatalError FF 07  "},
       {}},
      // At the header's second byte four pieces give the length 0x5AA5; the header wins.
      {"GarbageBeforeHeader", "11 22 5A A5 00 01 E0 ED ED", {"respActivationIndicated E0  "}, {}},
      // The header's first byte lands as the fourth piece: 0x805A overflows, the byte is not
      // remembered as 0x5A, and that frame is lost; the next one arrives.
      {"ThirdGarbageByteHighLosesTheFrame",
       "11 22 80 5A A5 00 01 E0 ED ED 5A A5 00 01 E1 ED ED",
       {"respDeactivationIndicated E1  "},
       {3}},
      {"HeaderInsidePayloadRestarts",
       "5A A5 00 05 E0 01 5A A5 00 01 E1 ED ED",
       {"respDeactivationIndicated E1  "},
       {}},
      // The new header's second byte is appended to the old frame first and completes it.
      {"HeaderByteCompletesTheOldFrameFirst",
       "5A A5 00 04 E0 01 5A A5 00 01 E1 ED ED",
       {"respActivationIndicated E0 01 5A A5  ", "respDeactivationIndicated E1  "},
       {}},
      {"LengthZeroAtOnce", "5A A5 00 00 ED ED", {"respUnknown  "}, {}},
      {"Length8000OverflowsOnce",
       "5A A5 80 00 01 02 5A A5 00 01 E0 ED ED",
       {"respActivationIndicated E0  "},
       {3}},
      {"FFFFOverflowsOnce",
       "5A A5 FF FF 5A A5 00 01 E0 ED ED",
       {"respActivationIndicated E0  "},
       {3}},
      // Without a header the first four bytes still declare a length.
      {"HeaderlessBytesFormAFrame", "11 22 00 01 E0 33", {"respActivationIndicated E0  "}, {}},
      {"ShortLengthCutsThePayload", "5A A5 00 01 FF 01 ED ED", {"respFatalError FF  "}, {}},
  };
}

}  // namespace corvane::testing
