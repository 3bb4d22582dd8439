// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "responses/decoder_testing.h"

namespace corvane::testing {
namespace {

using modResponse::decodeGetChipsetInfo;
using modResponse::decodePoweredOff;
using modResponse::decodePoweredOn;

// The marker for "not available" is a 16-bit integer -1, not a text or a double.
const Variant kNotAvailable(int16_t{-1});

// A power-up reply: receiver version 0x21 dated 04-15-2003, CBM version 0x33 dated
// 12-31-2004, the two services with their flags, then the counted XM ID.
std::string poweredOnPayload(const char* flagA, const char* flagB, const std::string& id,
                             const char* serviceA = "05", const char* serviceB = "0A") {
  // Room for three hex digits and the terminator, so "%02X" fits IDs of up to 4095 characters;
  // RADIO123 gives "08".
  char idLength[4];
  std::snprintf(idLength, sizeof idLength, "%02X", unsigned(id.size()));
  std::string payload = std::string("80 00 00 00 21 04 15 20 03 ") + serviceA + " " + flagA + " " +
                        serviceB + " " + flagB + " 33 12 31 20 04 " + idLength;
  // An empty ID adds not even a separator, so the payload then ends with its length byte 00.
  if (!id.empty()) payload += " " + hexOf(id);
  return payload;
}

// The date bytes are used as their hex digits: 04 15 20 03 becomes "04-15-2003", with no
// conversion to decimal. The version likewise stays the text "21".
TEST(PoweredOn, DeliversVersionsDatesAndTheXmId) {
  LiveControl live;
  decodePoweredOn(frameTokens(poweredOnPayload("01", "01", "RADIO123")));
  auto p = live.only("respPoweredOn");
  ASSERT_EQ(p.size(), 7u);
  EXPECT_VARIANT(p[0], Variant("RADIO123"));
  EXPECT_VARIANT(p[1], Variant("21"));
  EXPECT_VARIANT(p[2], Variant("04-15-2003"));
  EXPECT_VARIANT(p[3], Variant("33"));
  EXPECT_VARIANT(p[4], Variant("12-31-2004"));
  EXPECT_TRUE(live.recorder.errors().empty());
}

TEST(PoweredOn, EmptyXmIdAndXmIdRunningPastTheFrame) {
  LiveControl live;
  decodePoweredOn(frameTokens(poweredOnPayload("01", "01", "")));
  EXPECT_VARIANT(live.only("respPoweredOn").at(0), Variant(""));

  // The length byte says eight, the frame holds four: the empty last token and three reports.
  live.recorder.clear();
  // The length byte is written from the full ID before the cut, so it still says 08 afterwards.
  std::string shortId = poweredOnPayload("01", "01", "ABCDEFGH");
  // A payload byte takes three characters, a space and two digits, so cutting 3 * 4 characters
  // drops EFGH and leaves ABCD.
  shortId.resize(shortId.size() - 3 * 4);
  decodePoweredOn(frameTokens(shortId));
  EXPECT_VARIANT(live.only("respPoweredOn").at(0), Variant("ABCD"));
  // Four ID bytes are missing, but the first of them falls on the empty last token, which adds
  // nothing and is not reported. The other three lie beyond the list and give one report each.
  EXPECT_EQ(live.reportSources(), std::vector<std::string>(3, "extractString"));
}

// One combination of the two flags with the service values expected from it. Service A is always
// 05 and service B 0A, the defaults of poweredOnPayload, so the expected text shows which service
// was chosen.
struct ServiceCase {
  // GoogleTest finds this friend by argument lookup and prints the case name in failure messages
  // instead of the raw bytes of the struct.
  friend void PrintTo(const ServiceCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  const char* flagA;
  const char* flagB;
  Variant lastDoing;
  Variant lastAudioService;
  bool converts;  // LastAudioService comes through Convert
};

class PoweredOnServices : public ::testing::TestWithParam<ServiceCase> {};

// Positions 5 and 6 are LastDoing and LastAudioService, the last two parameters of the event.
TEST_P(PoweredOnServices, ServiceAWinsAndEachFlagValueCountsOnce) {
  const ServiceCase& c = GetParam();
  LiveControl live;
  decodePoweredOn(frameTokens(poweredOnPayload(c.flagA, c.flagB, "ID")));
  auto p = live.only("respPoweredOn");
  ASSERT_EQ(p.size(), 7u);
  EXPECT_VARIANT(p[5], c.lastDoing);
  EXPECT_VARIANT(p[6], c.lastAudioService);
}

// In AudioADoingB, flag A is 00 and flag B is 01. LastDoing passes over A and takes B's raw "0A",
// while LastAudioService takes A's 05 as decimal "5". In NeitherA the flag 02 matches neither
// value, so B's 00 supplies the audio service as "10" and LastDoing stays not available. The
// closing lambda turns the case names into test names, which must be unique and may hold no
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Responses, PoweredOnServices,
    ::testing::Values(ServiceCase{"DoingAAudioB", "01", "00", Variant("05"), Variant("10"), true},
                      ServiceCase{"BothDoing", "01", "01", Variant("05"), kNotAvailable, false},
                      ServiceCase{"BothAudio", "00", "00", kNotAvailable, Variant("5"), true},
                      ServiceCase{"AudioADoingB", "00", "01", Variant("0A"), Variant("5"), true},
                      ServiceCase{"NeitherA", "02", "00", kNotAvailable, Variant("10"), true},
                      ServiceCase{"NeitherAtAll", "02", "02", kNotAvailable, kNotAvailable, false},
                      ServiceCase{"OnlyBDoing", "07", "01", Variant("0A"), kNotAvailable, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PoweredOn, AFrameEndingBeforeTheDatesFailsWithoutEvent) {
  LiveControl live;
  // Ends inside the CBM date: the date's third byte is the empty last token, the fourth is
  // missing.
  EXPECT_THROW(decodePoweredOn(frameTokens("80 00 00 00 21 04 15 20 03 05 01 0A 01 33 12")),
               Failure);
  // A missing flag fails as well.
  EXPECT_THROW(decodePoweredOn(frameTokens("80 00 00 00 21 04 15 20 03 05")), Failure);
  // Both frames hold a valid receiver version and date, yet nothing of them is delivered, because
  // the decoder raises its event after the last read.
  EXPECT_TRUE(live.recorder.named("respPoweredOn").empty());
}

TEST(PoweredOff, RaisesWithoutParametersWhateverTheLength) {
  LiveControl live;
  // The shortest payload is the bare code; the decoder ignores its token list, so the extra bytes
  // change nothing.
  for (const char* payload : {"81", "81 00", "81 01 02 03 04 05 06 07"}) {
    decodePoweredOff(frameTokens(payload));
  }
  auto events = live.recorder.named("respPoweredOff");
  ASSERT_EQ(events.size(), 3u);
  for (const auto& e : events) EXPECT_TRUE(e.params.empty());
}

TEST(GetChipsetInfo, DeliversSixFieldsBehindTheMarker) {
  LiveControl live;
  // Behind the code, 85 is at offset 2, then come 11 with 01 02 20 03, 22 with 03 04 20 04 and 33
  // with 05 06 20 05. The three versions differ, so a swapped block would show.
  decodeGetChipsetInfo(frameTokens("E3 00 00 85 11 01 02 20 03 22 03 04 20 04 33 05 06 20 05"));
  auto p = live.only("respGetChipsetInfo");
  std::vector<Variant> expected = {Variant("11"), Variant("01-02-2003"),
                                   Variant("22"), Variant("03-04-2004"),
                                   Variant("33"), Variant("05-06-2005")};
  ASSERT_EQ(p.size(), expected.size());
  for (size_t i = 0; i < p.size(); ++i) EXPECT_VARIANT(p[i], expected[i]) << i;
}

TEST(GetChipsetInfo, AnyOtherMarkerGivesSixTimesNotAvailable) {
  LiveControl live;
  // The same frame as in the test above but for the marker, so the marker alone must hold back the
  // fields.
  decodeGetChipsetInfo(frameTokens("E3 00 00 84 11 01 02 20 03 22 03 04 20 04 33 05 06 20 05"));
  // Nothing after the marker is read, so a frame that ends there is fine too.
  decodeGetChipsetInfo(frameTokens("E3 00 00 00"));
  // An empty token reads as 0, which is not 0x85, so this counts as another marker and not as a
  // failure.
  decodeGetChipsetInfo(frameTokens("E3 00 00"));  // the marker is the empty last token
  auto events = live.recorder.named("respGetChipsetInfo");
  ASSERT_EQ(events.size(), 3u);
  for (const auto& e : events) EXPECT_EQ(e.params, std::vector<Variant>(6, kNotAvailable));
}

TEST(GetChipsetInfo, MissingMarkerOrFieldFails) {
  LiveControl live;
  // Offset 0 is 00, offset 1 is the empty last token, and the marker at offset 2 is beyond the
  // list.
  EXPECT_THROW(decodeGetChipsetInfo(frameTokens("E3 00")), Failure);
  // The last byte, 33, is the third version at offset 13. Its date would start on the empty token
  // at 14 and run past the end at 15. The fields decoded before that are dropped with it, so no
  // partial event appears.
  EXPECT_THROW(decodeGetChipsetInfo(frameTokens("E3 00 00 85 11 01 02 20 03 22 03 04 20 04 33")),
               Failure);
  EXPECT_TRUE(live.recorder.named("respGetChipsetInfo").empty());
}

}  // namespace
}  // namespace corvane::testing
