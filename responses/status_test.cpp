// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "responses/decoder_testing.h"

namespace corvane::testing {
namespace {

using namespace modResponse;

// Builds the expected value the way the decoder does: an array variant with one text variant per
// token.
Variant texts(std::vector<const char*> items) {
  std::vector<Variant> out;
  for (const char* t : items) out.emplace_back(t);
  return Variant(std::move(out));
}

TEST(StatusIndications, ActivationAndDeactivationIgnoreThePayload) {
  LiveControl live;
  decodeActivationIndicated(frameTokens("E0 01 02 03 04 05"));
  decodeDeactivationIndicated(frameTokens("E1"));
  // The count is asserted first because the next lines index the list; the order shows that each
  // handler raised its own event.
  ASSERT_EQ(live.recorder.events.size(), 2u);
  EXPECT_EQ(live.recorder.events[0].name, "respActivationIndicated");
  EXPECT_EQ(live.recorder.events[1].name, "respDeactivationIndicated");
  EXPECT_TRUE(live.recorder.events[0].params.empty());
  EXPECT_TRUE(live.recorder.events[1].params.empty());
}

TEST(StatusIndications, FatalErrorAndUnknownHandOnTheWholeTokenList) {
  LiveControl live;
  decodeFatalError(frameTokens("FF 07"));
  decodeUnknown(frameTokens("42 01 02"));
  // An empty payload has no code at all. The handler reads no token, so it passes on the frame
  // bytes and the empty last token instead of failing.
  decodeUnknown(frameTokens(""));
  // Hosts get the frame from its start: 5A A5, the length 00 02 for the two payload bytes, the
  // payload, and the empty last token.
  EXPECT_VARIANT(live.only("respFatalError").at(0),
                 texts({"5A", "A5", "00", "02", "FF", "07", ""}));
  auto unknown = live.recorder.named("respUnknown");
  ASSERT_EQ(unknown.size(), 2u);
  EXPECT_VARIANT(unknown[0].params.at(0), texts({"5A", "A5", "00", "03", "42", "01", "02", ""}));
  EXPECT_VARIANT(unknown[1].params.at(0), texts({"5A", "A5", "00", "00", ""}));
}

// A control with an attached recorder exists, but none is the live instance, so the handlers have
// nowhere to raise their events and must return quietly.
TEST(Handlers, RaiseNothingWithoutALiveInstance) {
  XMControl control;
  EventRecorder recorder;
  control.advise(&recorder);
  ASSERT_EQ(gXMControl, nullptr);
  // Enough zero bytes that a short frame is not what ends a handler early. Zeros also keep counted
  // fields empty, such as the XM ID with length 00.
  const std::string zeros = repeatByte("00", 79);
  // The pair type is spelled out because a braced list of names and functions gives the loop no
  // type to deduce.
  for (auto [code, decode] : std::initializer_list<std::pair<const char*, void (*)(TokenList)>>{
           {"80", decodePoweredOn},
           {"81", decodePoweredOff},
           {"E3", decodeGetChipsetInfo},
           {"90", decodeChannelChanged},
           {"93", decodeMuteSet},
           {"A2", decodeExtendedChannelInfo},
           {"A5", decodeChannelInfo},
           {"B1", decodeRadioID},
           {"C3", decodeExtendedSignalQuality},
           {"D0", decodeLabelChangeMonitored},
           {"D1", decodeMonitorChannelName},
           {"D2", decodeMonitorChannelGenre},
           {"D3", decodeMonitorArtistTitle},
           {"D4", decodeMonitorExtendedArtist},
           {"D5", decodeMonitorExtendedTitle},
           {"D6", decodeMonitorSongTime},
           {"E0", decodeActivationIndicated},
           {"E1", decodeDeactivationIndicated},
           {"FF", decodeFatalError},
           {"42", decodeUnknown}}) {
    EXPECT_NO_THROW(decode(frameTokens(std::string(code) + " " + zeros))) << code;
  }
  EXPECT_TRUE(recorder.events.empty());
  // The recorder is declared after the control and is destroyed before it, so it is detached while
  // both still exist.
  control.unadvise(&recorder);
}

}  // namespace
}  // namespace corvane::testing
