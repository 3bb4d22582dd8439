// SPDX-License-Identifier: MIT
// Reassembly of the receiver's byte stream as it arrives on a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/failure.h"
#include "responses/decoder_testing.h"
#include "tests/support/wire_test.h"

namespace corvane::testing {
namespace {

using ReceiveWire = WireTest;

// Gives an event as one line, such as respSingle(str "5A"). debugString includes each value's
// type, so a number delivered in place of a text shows up as a difference.
std::string render(const RecordedEvent& e) {
  std::string out = e.name + "(";
  for (size_t i = 0; i < e.params.size(); ++i) out += (i ? ", " : "") + debugString(e.params[i]);
  return out + ")";
}

TEST_F(ReceiveWire, AGreetingRaisesEveryByteAndItsEventsInOrder) {
  // The frame is header 5A A5, length 00 02, payload F2 FA and trailer ED ED. It is delivered as
  // soon as the second payload byte is in; the trailer bytes then raise nothing but their own
  // respSingle.
  feed("5A A5 00 02 F2 FA ED ED");
  std::vector<std::string> expected;
  for (const char* b : {"5A", "A5", "00", "02", "F2", "FA"})
    expected.push_back(std::string("respSingle(str \"") + b + "\")");
  // The array has seven elements for six bytes. The empty last one is what splitting the
  // respRAWALL text at its spaces gives, as that text ends in a space.
  expected.push_back(
      R"(respUnknown(array [str "5A", str "A5", str "00", str "02", str "F2", str "FA", str ""]))");
  expected.push_back(R"(respRAWALL(str "5A A5 00 02 F2 FA "))");
  expected.push_back(
      "respRAW(str \"F2 FA  \", str \"\xF2\xFA\", str \"242 250\", "
      "str \"respUnknown\")");
  expected.push_back(R"(respSingle(str "ED"))");
  expected.push_back(R"(respSingle(str "ED"))");
  // The whole sequence is compared, so an extra, missing or swapped event fails the test.
  std::vector<std::string> got;
  for (const auto& e : live.recorder.events) got.push_back(render(e));
  EXPECT_EQ(got, expected);
}

struct StreamCase {
  const char* name;
  const char* stream;
  std::vector<std::string> frames;   // respTYPE and respHEX of every respRAW
  std::vector<std::string> reports;  // "source number"
};

// GoogleTest finds this by the argument's type and prints the case name; without it a failure
// would show the struct's raw bytes.
void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.name;
}

class WireStreams : public WireTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(WireStreams, DeliverTheFramesTheHeaderRuleGives) {
  const StreamCase& c = GetParam();
  feed(c.stream);
  // Joins the typed event's name and the payload's hex text. That text keeps its trailing spaces,
  // hence "respFatalError FF 07  " in the expected values.
  std::vector<std::string> frames;
  for (const auto& e : live.recorder.named("respRAW"))
    frames.push_back(e.params[3].str() + " " + e.params[0].str());
  EXPECT_EQ(frames, c.frames);
  EXPECT_EQ(reports(), c.reports);
  // Each delivered frame raised exactly one typed event before its raw pair.
  EXPECT_EQ(eventNames().size(), 3 * c.frames.size());
}

const std::string kOverflow = "OnComm " + std::to_string(err::kOverflow);

// In the third case 80 stands where a frame has its length's high byte, which costs an overflow
// and the E0 frame. In the fourth, the announced five bytes would be E0 01 5A A5 00, but the
// header among them starts a new frame. Length 8000 hex is 32768, one more than a signed 16-bit
// integer holds. After each overflow the next frame still arrives.
INSTANTIATE_TEST_SUITE_P(
    Receive, WireStreams,
    ::testing::Values(StreamCase{"BackToBack",
                                 "5A A5 00 01 E1 ED ED 5A A5 00 02 FF 07 ED ED",
                                 {"respDeactivationIndicated E1  ", "respFatalError FF 07  "},
                                 {}},
                      StreamCase{"GarbageBeforeHeader",
                                 "11 22 5A A5 00 01 E0 ED ED",
                                 {"respActivationIndicated E0  "},
                                 {}},
                      StreamCase{"ThirdGarbageByteHighLosesTheFrame",
                                 "11 22 80 5A A5 00 01 E0 ED ED 5A A5 00 01 E1 ED ED",
                                 {"respDeactivationIndicated E1  "},
                                 {kOverflow}},
                      StreamCase{"HeaderInsidePayloadRestarts",
                                 "5A A5 00 05 E0 01 5A A5 00 01 E1 ED ED",
                                 {"respDeactivationIndicated E1  "},
                                 {}},
                      StreamCase{"LengthZero", "5A A5 00 00 ED ED", {"respUnknown  "}, {}},
                      StreamCase{"Length8000",
                                 "5A A5 80 00 E0 ED ED 5A A5 00 01 E1 ED ED",
                                 {"respDeactivationIndicated E1  "},
                                 {kOverflow}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiveWire, EveryByteValueArrivesUnchanged) {
  std::string all;
  // Builds "00 01 ... FF". In this order 5A is followed by 5B, so no header occurs and no frame is
  // completed.
  for (int i = 0; i < 256; ++i) all += (i ? " " : "") + hexOf(std::string(1, char(i)));
  feed(all);
  std::string singles;
  for (const auto& e : live.recorder.named("respSingle")) {
    ASSERT_EQ(e.params[0].type(), VarType::Str);
    singles += (singles.empty() ? "" : " ") + e.params[0].str();
  }
  EXPECT_EQ(singles, all);
  EXPECT_TRUE(reports().empty());

  // Inside a frame, too: zero bytes and high bytes reach the raw texts as they are.
  live.recorder.clear();
  // The unframed bytes above are still behind this header, which must start a frame all the same.
  feed("5A A5 00 04 42 00 80 FF ED ED");
  auto raw = live.recorder.named("respRAW");
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_EQ(raw[0].params[0], Variant("42 00 80 FF  "));
  // The character text shows the zero byte as a dot but passes 80 and FF through; the hex and
  // decimal texts keep the zero.
  EXPECT_EQ(raw[0].params[1], Variant("B.\x80\xFF"));
  EXPECT_EQ(raw[0].params[2], Variant("66 0 128 255"));
}

}  // namespace
}  // namespace corvane::testing
