// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "automation/dispatch.h"
#include "tests/support/live_control.h"

namespace corvane {
namespace {

using testing::EventRecorder;
using testing::LiveControlTest;

// Drives XMControl::Convert through tables of cases, one table for each group of source forms or
// kind of failure. The check helper runs a row on the fixture's control and compares the result,
// the caller's message and the list of reports, so a conversion that returns the right value but
// reports wrongly still fails. Two further tests leave the tables: one uses a second control to
// see which instance gets a report, the other calls Convert through invoke, as a late-bound host
// does.
struct ConvertCase {
  Variant message;
  int32_t from;
  int32_t to;
  int16_t delimited;
  Variant expected;
  const char* reportSource;  // nullptr: no report
};

// Convert's answer to an unknown form and a routine's answer to a refused argument are the same
// value; a row tells them apart by whether it expects a report.
const Variant kMinusOne(int16_t{-1});
constexpr int16_t kTrue = -1;

class ConvertTest : public LiveControlTest {
 protected:
  // Clears the recorder first, so that reports of earlier rows don't count. Convert takes its
  // arguments by non-const reference, hence the local copies of a const row; comparing message
  // with the row afterwards shows that the caller's variable was left alone.
  void check(const ConvertCase& c) {
    rec.clear();
    Variant message = c.message;
    int32_t from = c.from, to = c.to;
    int16_t delimited = c.delimited;
    Variant result = ctl.Convert(message, from, to, delimited);
    std::string what = debugString(c.message) + " from " + std::to_string(c.from) + " to " +
                       std::to_string(c.to) + " flag " + std::to_string(c.delimited);
    EXPECT_EQ(result, c.expected) << what;
    EXPECT_EQ(message, c.message) << what;
    // The whole list is compared: a null reportSource leaves it empty, so a stray report fails the
    // row just as a missing or second one does.
    std::vector<std::string> expectedSources;
    if (c.reportSource) expectedSources.push_back(c.reportSource);
    EXPECT_EQ(reportSources(), expectedSources) << what;
  }
};

// Hex to hex hands the message back unread, so the double space and the integer 7 survive. Hex to
// integer separates its numbers ("65 66 67"), while text to integer runs them together ("656667").
// A bad piece costs one character and one report; Null is refused as a whole.
TEST_F(ConvertTest, HexAndTextSources) {
  const ConvertCase cases[] = {
      {"41 42 43", Hex_Command, String_Command, 0, "ABC", nullptr},
      {"41 42 43", Hex_Command, INT_Command, 0, "65 66 67", nullptr},
      {"41 42 43", Hex_Command, Hex_Command, 0, "41 42 43", nullptr},
      {"41  42", Hex_Command, Hex_Command, 0, "41  42", nullptr},
      {Variant(int16_t{7}), Hex_Command, Hex_Command, 0, Variant(int16_t{7}), nullptr},
      {"41 ZZ 42", Hex_Command, String_Command, 0, "A.B", "Hex2Str"},
      {Variant::null(), Hex_Command, String_Command, 0, kMinusOne, "Hex2Str"},
      {"ABC", String_Command, Hex_Command, 0, "41 42 43", nullptr},
      {"ABC", String_Command, INT_Command, 0, "656667", nullptr},
      {" ABC ", String_Command, String_Command, 0, "ABC", nullptr},
      {Variant::null(), String_Command, INT_Command, 0, kMinusOne, "Message2Int"},
  };
  for (const auto& c : cases) check(c);
}

// Halves round to the even neighbour, so 65.5 and 66.5 both become 66, hex 42. An empty message
// counts as 0. For 300, which is no character code, the single routine gives empty text and the
// delimited one the decimal text, each with a report. Integer to integer returns before the number
// is read, which is why "abc" and 2.5 pass unchanged.
TEST_F(ConvertTest, IntegerSourceReadsA16BitNumber) {
  const ConvertCase cases[] = {
      {Variant(int16_t{65}), INT_Command, Hex_Command, 0, "41", nullptr},
      {"65", INT_Command, Hex_Command, 0, "41", nullptr},
      {Variant(65.4), INT_Command, Hex_Command, 0, "41", nullptr},
      {Variant(65.5), INT_Command, Hex_Command, 0, "42", nullptr},
      {Variant(66.5), INT_Command, Hex_Command, 0, "42", nullptr},
      {Variant(int16_t{-1}), INT_Command, Hex_Command, 0, "FFFF", nullptr},
      {Variant(int32_t{300}), INT_Command, Hex_Command, kTrue, "12C", nullptr},
      {"65", INT_Command, Hex_Command, kTrue, "41", nullptr},
      {Variant(), INT_Command, Hex_Command, 0, "00", nullptr},
      {Variant(int16_t{65}), INT_Command, String_Command, 0, "A", nullptr},
      {Variant(int16_t{0}), INT_Command, String_Command, kTrue, ".", nullptr},
      {Variant(int16_t{300}), INT_Command, String_Command, 0, "", "Int2StringSingle"},
      {Variant(int16_t{300}), INT_Command, String_Command, kTrue, "300", "Int2StringDelimated"},
      // Only True itself selects the delimited routines.
      {Variant(int16_t{300}), INT_Command, String_Command, 1, "", "Int2StringSingle"},
      {"abc", INT_Command, INT_Command, 0, "abc", nullptr},
      {Variant(2.5), INT_Command, INT_Command, kTrue, Variant(2.5), nullptr},
  };
  for (const auto& c : cases) check(c);
}

TEST_F(ConvertTest, MessageThatIsNoNumberGivesEmptyAfterOneReport) {
  const Variant empty;
  const ConvertCase cases[] = {
      {"65 66", INT_Command, Hex_Command, 0, empty, "Convert"},
      {"abc", INT_Command, String_Command, 0, empty, "Convert"},
      {Variant(int32_t{40000}), INT_Command, Hex_Command, kTrue, empty, "Convert"},
      {Variant(-32768.5), INT_Command, Hex_Command, 0, "8000", nullptr},
      {Variant(32767.5), INT_Command, Hex_Command, 0, empty, "Convert"},
      {Variant::null(), INT_Command, String_Command, kTrue, empty, "Convert"},
  };
  for (const auto& c : cases) check(c);
}

// The form check runs ahead of any reading of the message. That is why "abc" as an integer source,
// which would otherwise fail under Convert, gives no report here.
TEST_F(ConvertTest, FormsOutsideTheEnumerationGiveMinusOneSilently) {
  const ConvertCase cases[] = {
      {"41", Hex_Command, 3, 0, kMinusOne, nullptr},
      {"41", String_Command, 3, 0, kMinusOne, nullptr},
      {"abc", INT_Command, 3, 0, kMinusOne, nullptr},
      {"41", 7, Hex_Command, 0, kMinusOne, nullptr},
      {"41", 7, INT_Command, 0, kMinusOne, nullptr},
      {"41", -1, String_Command, 0, kMinusOne, nullptr},
  };
  for (const auto& c : cases) check(c);
}

// The modHexAscInt routines report through gXMControl, here the fixture's control, even when
// another instance made the call. Only the failed 16-bit read inside Convert itself goes through
// that instance's d_ and so reaches its own sink.
TEST_F(ConvertTest, ConversionFailuresReachTheLiveInstanceAndConvertsOwnTheCaller) {
  XMControl other;
  EventRecorder otherRec;
  other.advise(&otherRec);
  Variant bad("41 ZZ");
  Variant noNumber("x");
  int32_t hex = Hex_Command, str = String_Command;
  int16_t no = 0;
  EXPECT_EQ(other.Convert(bad, hex, str, no), Variant("A."));
  EXPECT_EQ(reportSources(), std::vector<std::string>{"Hex2Str"});
  EXPECT_TRUE(otherRec.errors().empty());

  rec.clear();
  int32_t integer = INT_Command;
  EXPECT_EQ(other.Convert(noNumber, integer, hex, no), Variant());
  ASSERT_EQ(otherRec.errors().size(), 1u);
  EXPECT_EQ(otherRec.errors()[0].params[2], Variant("Convert"));
  EXPECT_TRUE(rec.errors().empty());
  // otherRec is declared after other and so destroyed before it; the connection has to end while
  // both exist.
  other.unadvise(&otherRec);
}

// With the flag left out, 300 must take the single routine: empty text and a report under
// Int2StringSingle, not "300".
TEST_F(ConvertTest, LateBoundCallTakesTheOptionalFlagAsFalse) {
  std::vector<Variant> args = {Variant(int16_t{300}), Variant(int32_t{INT_Command}),
                               Variant(int32_t{String_Command})};
  // The null last entry stands for the omitted argument. The other pointers refer into args, which
  // must not grow while refs is in use.
  std::vector<Variant*> refs = {&args[0], &args[1], &args[2], nullptr};
  EXPECT_EQ(invoke(ctl, dispid::Convert, MemberKind::Method, refs), Variant(""));
  EXPECT_EQ(reportSources(), std::vector<std::string>{"Int2StringSingle"});

  // Passed late-bound as the integer 1, the flag is not True either.
  Variant one(int16_t{1});
  refs.back() = &one;
  EXPECT_EQ(invoke(ctl, dispid::Convert, MemberKind::Method, refs), Variant(""));
  Variant minusOne(int16_t{-1});
  refs.back() = &minusOne;
  EXPECT_EQ(invoke(ctl, dispid::Convert, MemberKind::Method, refs), Variant("300"));
}

}  // namespace
}  // namespace corvane
