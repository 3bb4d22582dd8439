// SPDX-License-Identifier: MIT
// Reassembly of the receiver's byte stream as it arrives on a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/failure.h"
#include "responses/decoder_testing.h"
#include "tests/support/receive_streams.h"
#include "tests/support/wire_test.h"

namespace corvane::testing {
namespace {

using ReceiveWire = WireTest;

std::string render(const RecordedEvent& e) {
  std::string out = e.name + "(";
  for (size_t i = 0; i < e.params.size(); ++i) out += (i ? ", " : "") + debugString(e.params[i]);
  return out + ")";
}

TEST_F(ReceiveWire, AGreetingRaisesEveryByteAndItsEventsInOrder) {
  feed("5A A5 00 02 F2 FA ED ED");
  std::vector<std::string> expected;
  for (const char* b : {"5A", "A5", "00", "02", "F2", "FA"})
    expected.push_back(std::string("respSingle(str \"") + b + "\")");
  expected.push_back(
      R"(respUnknown(array [str "5A", str "A5", str "00", str "02", str "F2", str "FA", str ""]))");
  expected.push_back(R"(respRAWALL(str "5A A5 00 02 F2 FA "))");
  expected.push_back(
      "respRAW(str \"F2 FA  \", str \"\xF2\xFA\", str \"242 250\", "
      "str \"respUnknown\")");
  expected.push_back(R"(respSingle(str "ED"))");
  expected.push_back(R"(respSingle(str "ED"))");
  std::vector<std::string> got;
  for (const auto& e : live.recorder.events) got.push_back(render(e));
  EXPECT_EQ(got, expected);
}

class WireStreams : public WireTest, public ::testing::WithParamInterface<ReceiveStream> {};

TEST_P(WireStreams, DeliverTheFramesTheHeaderRuleGives) {
  const ReceiveStream& s = GetParam();
  feed(s.bytes);
  std::vector<std::string> frames;
  for (const auto& e : live.recorder.named("respRAW"))
    frames.push_back(e.params[3].str() + " " + e.params[0].str());
  EXPECT_EQ(frames, s.frames);
  // An overflow ends in the port's handler.
  EXPECT_EQ(reports(), std::vector<std::string>(s.overflows.size(),
                                                "OnComm " + std::to_string(err::kOverflow)));
  // Each delivered frame raised exactly one typed event before its raw pair.
  EXPECT_EQ(eventNames().size(), 3 * s.frames.size());
}

INSTANTIATE_TEST_SUITE_P(Receive, WireStreams, ::testing::ValuesIn(receiveStreams()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiveWire, EveryByteValueArrivesUnchanged) {
  std::string all;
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
  feed("5A A5 00 04 42 00 80 FF ED ED");
  auto raw = live.recorder.named("respRAW");
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_EQ(raw[0].params[0], Variant("42 00 80 FF  "));
  EXPECT_EQ(raw[0].params[1], Variant("B.\x80\xFF"));
  EXPECT_EQ(raw[0].params[2], Variant("66 0 128 255"));
}

}  // namespace
}  // namespace corvane::testing
