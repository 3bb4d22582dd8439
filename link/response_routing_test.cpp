// SPDX-License-Identifier: MIT
#include "link/response_routing.h"

#include <gtest/gtest.h>

#include "control/xmcontrol_internal.h"
#include "tests/support/recorder.h"

namespace corvane {
namespace {

using modResponse::DispatchResponse;
using modResponseFunctions::extractLength;
using modResponseFunctions::extractPayload;

// A frame of the given code with a long payload of printable bytes, as a token list.
TokenList frameTokens(const std::string& code) {
  // 0x012C is 300: the code and the 299 bytes added below. The empty element at the end stands
  // where a frame's text, which ends in a space, splits off its last piece.
  TokenList t{"5A", "A5", "01", "2C", code};
  for (int i = 0; i < 299; ++i) t.push_back("41");
  t.emplace_back();
  return t;
}

// "ff" and "0E0" show that codes match by value and not by spelling, and the empty code reads as
// 0, which has no row. Each code must raise exactly one event of its own name, ControlError aside.
TEST(Dispatch, EveryCodeReachesTheHandlerOfItsTypeName) {
  const std::pair<const char*, const char*> table[] = {
      {"80", "respPoweredOn"},
      {"81", "respPoweredOff"},
      {"90", "respChannelChanged"},
      {"93", "respMuteSet"},
      {"A2", "respExtendedChannelInfo"},
      {"A5", "respChannelInfo"},
      {"B1", "respRadioID"},
      {"C3", "respExtendedSignalQuality"},
      {"D0", "respLabelChangeMonitored"},
      {"D1", "respMonitorChannelName"},
      {"D2", "respMonitorChannelGenre"},
      {"D3", "respMonitorArtistTitle"},
      {"D4", "respMonitorExtendedArtist"},
      {"D5", "respMonitorExtendedTitle"},
      {"D6", "respMonitorSongTime"},
      {"E0", "respActivationIndicated"},
      {"E1", "respDeactivationIndicated"},
      {"E3", "respGetChipsetInfo"},
      {"FF", "respFatalError"},
      {"ff", "respFatalError"},
      {"0E0", "respActivationIndicated"},
      {"F2", "respUnknown"},
      {"42", "respUnknown"},
      {"00", "respUnknown"},
      {"", "respUnknown"},
  };
  XMControl control;
  testing::EventRecorder rec;
  control.advise(&rec);
  gXMControl = &control;
  for (const auto& [code, typeName] : table) {
    rec.clear();
    bool returned = false;
    try {
      // When the decoder throws, this comparison is skipped and only the event count below judges
      // the code; the flag merely words that message.
      EXPECT_EQ(DispatchResponse(frameTokens(code)), typeName) << code;
      returned = true;
    } catch (const Failure&) {
      // A decoder may refuse this made-up payload once it has raised its event.
    }
    // The handler raises the event of the same name.
    size_t typed = 0;
    for (const auto& e : rec.events) {
      if (e.name != "ControlError") {
        EXPECT_EQ(e.name, typeName) << code;
        ++typed;
      }
    }
    // Once, whether or not the decoder then refused the rest.
    EXPECT_EQ(typed, 1u) << code << (returned ? "" : " (refused)");
  }
  // The control is local to this test, so the global pointer must not outlive it.
  gXMControl = nullptr;
}

TEST(Dispatch, CodeThatIsNoHexNumberFails) {
  EXPECT_THROW(DispatchResponse(frameTokens("G1")), Failure);
  // Four elements end at index 3, so reading the code at index 4 is out of range.
  EXPECT_THROW(DispatchResponse(TokenList{"5A", "A5", "00", "00"}), Failure);
}

TEST(Dispatch, LengthReadsElementsTwoAndThree) {
  EXPECT_EQ(extractLength("5A A5 00 02 "), 2);
  EXPECT_EQ(extractLength("5A A5 7F FF "), 32767);
  EXPECT_EQ(extractLength("5A A5 FF FF "), 65535);
  EXPECT_EQ(extractLength("11 22  03 "), 3);
  // Single digits and a missing last space are accepted: 10 * 256 + 1 = 2561.
  EXPECT_EQ(extractLength("5A A5 a 1"), 2561);
  EXPECT_THROW(extractLength("5A A5 00"), Failure);
  EXPECT_THROW(extractLength("5A A5 Q1 00 "), Failure);
}

TEST(Dispatch, PayloadIsElementsFourOnwardEachWithASpace) {
  EXPECT_EQ(extractPayload({"5A", "A5", "00", "03", "80", "01", "02", ""}, 3), "80 01 02  ");
  EXPECT_EQ(extractPayload({"5A", "A5", "00", "00", ""}, 0), " ");
  // A declared length of 3 needs elements 4 to 7, but the list ends at index 5.
  EXPECT_THROW(extractPayload({"5A", "A5", "00", "03", "80", ""}, 3), Failure);
}

}  // namespace
}  // namespace corvane
