// SPDX-License-Identifier: MIT
#include "responses/fields.h"

#include <gtest/gtest.h>

#include "automation/names.h"
#include "responses/decoder_testing.h"

namespace corvane::testing {
namespace {

using namespace modResponseFunctions;

// Builds frames from data bytes, runs the field readers on them and compares both the returned
// value and the errors that reach a live control. Each helper frame starts its payload with a
// response code, so data offset 0 is token 5 and the empty last token follows the data. Empty data
// is handled apart because "A5 " would split into "A5" and an extra empty token, moving the
// frame's end by one. The table-driven tests cover the readers that report missing bytes
// themselves; the plain tests cover those that throw.
TokenList dataFrame(const std::string& dataHex) {
  return frameTokens(dataHex.empty() ? "A5" : "A5 " + dataHex);
}

// The 16-bit type matters: EXPECT_VARIANT compares type as well as value, so a 32-bit -1 would not
// match.
const Variant kNotAvailable(int16_t{-1});

struct ExtractCase {
  // googletest finds this friend by argument-dependent lookup and prints the case name on failure.
  friend void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::string data;  // bytes after the response code
  int16_t start;
  int32_t length;
  int32_t format;
  // A data offset like start, or -1 when the field has no availability byte.
  int16_t checkOffset;
  Variant expected;
  // One report for each missing position; the empty last token counts as present and adds none.
  size_t reports;  // under "extractString"
  bool convertsText;
};

class ExtractStringTest : public ::testing::TestWithParam<ExtractCase> {};

// The control must be live before extractString runs, since missing bytes do not throw here but
// show up only as recorded errors. With reports at 0 the expected list is empty, so an unexpected
// error fails the case too.
TEST_P(ExtractStringTest, YieldsFieldAndReportsMissingBytes) {
  const ExtractCase& c = GetParam();
  LiveControl live;
  Variant got = extractString(dataFrame(c.data), c.start, c.length, c.format, c.checkOffset);
  EXPECT_VARIANT(got, c.expected);
  EXPECT_EQ(live.reportSources(), std::vector<std::string>(c.reports, "extractString"));
  for (const auto& e : live.recorder.errors()) EXPECT_EQ(e.params[0].i4(), err::kSubscript);
}

// Six characters, so a 16-byte field gets ten fill bytes: spaces are trimmed away, while zeros
// become ten dots that stay.
const std::string kHits = "Hits 1";

// Case names become part of the test names, so they must be unique and hold only letters, digits
// or underscores. In MissingAvailabilityByte, offset 4 means token 9 of a 7-token list: one
// report, then the field counts as absent.
INSTANTIATE_TEST_SUITE_P(
    Fields, ExtractStringTest,
    ::testing::Values(
        ExtractCase{"HexByte", "0A", 0, 1, Hex_Command, -1, Variant("0A"), 0, false},
        ExtractCase{"OtherFormatIsHex", "41 42 43", 0, 2, 5, -1, Variant("41 42"), 0, false},
        ExtractCase{"StartsAtDataOffset", "01 02 48 69 21 09", 2, 3, Hex_Command, -1,
                    Variant("48 69 21"), 0, false},
        ExtractCase{"ZeroLengthHex", "41", 0, 0, Hex_Command, -1, Variant(""), 0, false},
        ExtractCase{"ZeroLengthText", "41", 0, 0, String_Command, -1, Variant(""), 0, true},
        ExtractCase{"ZeroLengthDecimal", "41", 0, 0, INT_Command, -1, Variant(""), 0, true},
        ExtractCase{"DecimalByte", "0A", 0, 1, INT_Command, -1, Variant("10"), 0, true},
        ExtractCase{"SpaceFilledName", "01 " + hexOf(kHits, 16), 1, 16, String_Command, 0,
                    Variant(kHits), 0, true},
        ExtractCase{"ZeroFilledName", "01 " + hexOf(kHits, 16, 0), 1, 16, String_Command, 0,
                    Variant(kHits + ".........."), 0, true},
        ExtractCase{"AbsentWhateverTheField", "00 41 42", 1, 2, String_Command, 0, kNotAvailable, 0,
                    false},
        ExtractCase{"AbsentInHexToo", "00 41 42", 1, 2, Hex_Command, 0, kNotAvailable, 0, false},
        ExtractCase{"AvailabilityAnyNonZero", "0A 41 42", 1, 2, Hex_Command, 0, Variant("41 42"), 0,
                    false},
        ExtractCase{"AvailabilityElsewhere", "41 42 01", 0, 2, Hex_Command, 2, Variant("41 42"), 0,
                    false},
        // The eleventh position is the empty last token, the five after it are missing.
        ExtractCase{"RunsPastFrameHex", "01 " + hexOf("Radio Hits"), 1, 16, Hex_Command, 0,
                    Variant(hexOf("Radio Hits")), 5, false},
        ExtractCase{"RunsPastFrameText", "01 " + hexOf("Radio Hits"), 1, 16, String_Command, 0,
                    Variant("Radio Hits"), 5, true},
        ExtractCase{"EndsOnLastTokenSilently", "41 42", 0, 3, Hex_Command, -1, Variant("41 42"), 0,
                    false},
        ExtractCase{"MissingAvailabilityByte", "41", 0, 1, Hex_Command, 4, kNotAvailable, 1, false},
        ExtractCase{"EntirelyOutside", "", 3, 2, Hex_Command, -1, Variant(""), 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Three data bytes fill tokens 5 to 7, so offset 3 lands on the empty token 8.
TEST(ExtractByteValue, ReadsTheByteAndTheEmptyLastTokenAsZero) {
  TokenList tokens = dataFrame("00 19 FF");
  EXPECT_VARIANT(Variant(extractByteValue(tokens, 0)), Variant(0.0));
  EXPECT_VARIANT(Variant(extractByteValue(tokens, 1)), Variant(25.0));
  EXPECT_VARIANT(Variant(extractByteValue(tokens, 2)), Variant(255.0));
  EXPECT_EQ(extractByteValue(tokens, 3), 0.0);
}

// One data byte puts the empty token at offset 1, which makes offset 2 the first that fails. The
// live control is there to show that the failure goes to the caller alone.
TEST(ExtractByteValue, FailsBeyondTheFrameWithoutReporting) {
  LiveControl live;
  TokenList tokens = dataFrame("01");
  try {
    extractByteValue(tokens, 2);
    FAIL() << "read beyond the frame";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), err::kSubscript);
  }
  // -6 + 5 gives index -1; -5 would still reach token 0.
  EXPECT_THROW(extractByteValue(tokens, -6), Failure);
  EXPECT_TRUE(live.recorder.errors().empty());
}

// Tokens are joined as they stand, with no conversion or calendar check, which is why "1A" passes
// through.
TEST(ExtractDate, JoinsTheHexTokensAsADate) {
  EXPECT_EQ(extractDate(dataFrame("12 31 20 04"), 0), "12-31-2004");
  EXPECT_EQ(extractDate(dataFrame("99 04 15 20 03"), 1), "04-15-2003");
  EXPECT_EQ(extractDate(dataFrame("1A 02 20 05"), 0), "1A-02-2005");
  // The empty last token adds nothing; a byte beyond fails.
  EXPECT_EQ(extractDate(dataFrame("12 31 20"), 0), "12-31-20");
  // The third date part is the empty last token and the fourth lies outside the list.
  EXPECT_THROW(extractDate(dataFrame("12 31"), 0), Failure);
}

struct CountedCase {
  friend void PrintTo(const CountedCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::string data;
  Variant expected;
  size_t reports;
};

class ExtractCountedStringTest : public ::testing::TestWithParam<CountedCase> {};

// The length byte sits at offset 1, behind a filler byte, and the text starts at offset 2.
TEST_P(ExtractCountedStringTest, ReadsTheCountedText) {
  const CountedCase& c = GetParam();
  LiveControl live;
  EXPECT_VARIANT(extractCountedString(dataFrame(c.data), 1, -1), c.expected);
  EXPECT_EQ(live.reportSources(), std::vector<std::string>(c.reports, "extractString"));
}

// In LengthLargerThanFrame the text would cover tokens 7 to 261, but the list ends at 10, leaving
// 251 to report.
INSTANTIATE_TEST_SUITE_P(
    Fields, ExtractCountedStringTest,
    ::testing::Values(CountedCase{"EightBytes", "77 08 " + hexOf("RADIO123") + " 41",
                                  Variant("RADIO123"), 0},
                      CountedCase{"Empty", "77 00 41 42", Variant(""), 0},
                      CountedCase{"LengthIsLastToken", "77", Variant(""), 0},
                      CountedCase{"LengthBeyondFrame", "", Variant(""), 1},
                      // Bounded by the length byte: 255 positions, of which the frame holds 3 and
                      // the empty last token one.
                      CountedCase{"LengthLargerThanFrame", "77 FF 41 42 43", Variant("ABC"), 251}),
    [](const auto& info) { return std::string(info.param.name); });

// Other whitespace stays: a trim that also removed tabs would fail the second check.
TEST(TrimSpaces, RemovesOnlySpacesAtTheEnds) {
  EXPECT_EQ(trimmed("  A B  "), "A B");
  EXPECT_EQ(trimmed("\tA "), "\tA");
  EXPECT_EQ(trimmed("   "), "");
}

}  // namespace
}  // namespace corvane::testing
