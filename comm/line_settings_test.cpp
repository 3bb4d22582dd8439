// SPDX-License-Identifier: MIT
#include "comm/line_settings.h"

#include <gtest/gtest.h>

namespace corvane::comm {
namespace {

// Checks the parser from both sides: valid texts must give exactly the expected settings, and
// malformed ones must give nothing.
TEST(LineSettings, ReadsEveryField) {
  struct Case {
    const char* text;
    LineSettings expected;
  };
  // Together the rows cover each parity, each stop-bit value and 5 to 8 data bits, with lower-case
  // parity in two.
  const Case cases[] = {
      {"9600,N,8,1", {9600, Parity::None, 8, StopBits::One}},
      {"19200,e,7,2", {19200, Parity::Even, 7, StopBits::Two}},
      {"110,O,5,1.5", {110, Parity::Odd, 5, StopBits::OneAndHalf}},
      {"300,M,6,1", {300, Parity::Mark, 6, StopBits::One}},
      {"1200,s,8,2", {1200, Parity::Space, 8, StopBits::Two}},
  };
  for (const Case& c : cases) {
    std::optional<LineSettings> got = parseLineSettings(c.text);
    // ASSERT rather than EXPECT, because the next line dereferences the result.
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(*got, c.expected) << c.text;
  }
}

TEST(LineSettings, RefusesMalformedTexts) {
  // 4 and 9 data bits lie just outside the accepted range, and "96OO" holds letters, not zeros.
  for (const char* text :
       {"", "9600", "9600,N,8", "9600,N,8,1,", "9600,X,8,1", "9600,NN,8,1", "0,N,8,1",
        "-9600,N,8,1", "96OO,N,8,1", "9600,N,4,1", "9600,N,9,1", "9600,N,8,3", "9600,N,8,1.0",
        " 9600,N,8,1", "9600, N,8,1", "99999999999,N,8,1"})
    EXPECT_FALSE(parseLineSettings(text)) << '"' << text << '"';
}

}  // namespace
}  // namespace corvane::comm
