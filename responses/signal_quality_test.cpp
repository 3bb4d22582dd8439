// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <map>

#include "responses/decoder_testing.h"

namespace corvane::testing {
namespace {

using modResponse::decodeExtendedSignalQuality;

// Parameter positions of respExtendedSignalQuality.
enum Param {
  // The order must match the array that decodeExtendedSignalQuality builds, since the tests use
  // these names as indexes into the event parameters. A new parameter there shifts all positions
  // behind it.
  SignalStatus,
  AntannaStatus,
  Sat1Demod,
  Sat2Demod,
  TerDemod,
  Sat1TDM,
  Sat2TDM,
  TerTDM,
  // Each bit error rate takes three positions: 100 minus the rounded rate, the raw 16-bit value,
  // and the rate as text with a percent sign.
  Sat1Percentage,
  Sat1BER,
  Sat1BER_Percent,
  Sat2Percentage,
  Sat2BER,
  Sat2BER_Percent,
  TerPercent,
  TerBER,
  TerBER_Percent,
  // The event has carrier-to-noise before gain control, while in the payload the gain bytes come
  // first, so positions here can't be derived from the byte offsets.
  Sat1CN,
  Sat2CN,
  SatAGC,
  TerAGC,
};

// A reply of `length` payload bytes, zero except where given (by offset from the code).
std::string signalPayload(std::map<int, unsigned> bytes, int length = 26) {
  // The code is byte 0, so offsets in these tests are one higher than those in the decoder: the
  // level is 3 here and 2 there. With the default length of 26 the last byte is offset 25, the
  // second carrier-to-noise value.
  std::string out = "C3";
  // Offsets in the map at or above the length are silently left out, which lets one map serve
  // payloads of different lengths.
  for (int offset = 1; offset < length; ++offset) {
    char piece[4];
    // The count check keeps operator[] from inserting an entry for an offset that was not given.
    // The buffer holds the two digits of a byte and the terminator, so values must not exceed 0xFF
    // by more than one digit.
    std::snprintf(piece, sizeof piece, "%02X", bytes.count(offset) ? bytes[offset] : 0u);
    out += std::string(" ") + piece;
  }
  return out;
}

// The caller creates the LiveControl first, as the decoder delivers its event through a live
// instance, and can still look at the recorded errors afterwards.
std::vector<Variant> decodeSignal(const std::string& payload, LiveControl& live) {
  decodeExtendedSignalQuality(frameTokens(payload));
  return live.only("respExtendedSignalQuality");
}

// Sets a few bytes, leaves the others zero and checks a single parameter, so a failing case points
// at one field.
struct ValueCase {
  friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::map<int, unsigned> bytes;
  Param param;
  Variant expected;
};

class SignalValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SignalValues, MapEachByteToItsValue) {
  const ValueCase& c = GetParam();
  LiveControl live;
  auto p = decodeSignal(signalPayload(c.bytes), live);
  ASSERT_EQ(p.size(), 21u);
  EXPECT_VARIANT(p[c.param], c.expected);
  // Two-digit hex tokens must convert without leaving an error report behind.
  EXPECT_TRUE(live.recorder.errors().empty());
}

// Offsets of the fields.
constexpr int kLevel = 3, kAntenna = 4, kSat1DemodAt = 6, kTerTdmAt = 11, kSat1High = 12,
              kSat2High = 14, kTerHigh = 16, kSatAgcAt = 22, kTerAgcAt = 23, kSat1CnAt = 24,
              kSat2CnAt = 25;

// The error rates divide by 5440 for satellite and 6800 for terrestrial, the values 0x1540 and
// 0x1A90 that give exactly 100%. The raw value is not limited: 65535 / 5440 * 100 is about
// 1204.69, so the text is "1204.7%" and the percentage 100 - 1205 = -1105. Carrier-to-noise counts
// quarters and rounds halves to even: 0x51 is 81 * 0.25 = 20.25 and gives "20.2", while 0x53 is
// 20.75 and gives "20.8". Values below one have no leading zero. Gain subtracts 256, so 0xC8 gives
// 200 - 256 = -56.
INSTANTIATE_TEST_SUITE_P(
    Responses, SignalValues,
    ::testing::Values(
        ValueCase{"LevelNone", {{kLevel, 0}}, SignalStatus, Variant("None")},
        ValueCase{"LevelPoor", {{kLevel, 1}}, SignalStatus, Variant("Poor")},
        ValueCase{"LevelGood", {{kLevel, 2}}, SignalStatus, Variant("Good")},
        ValueCase{"LevelGreat", {{kLevel, 3}}, SignalStatus, Variant("Great")},
        ValueCase{"LevelOther", {{kLevel, 4}}, SignalStatus, Variant("4")},
        ValueCase{"AntennaConnected", {{kAntenna, 3}}, AntannaStatus, Variant("Connected")},
        ValueCase{"AntennaOther", {{kAntenna, 1}}, AntannaStatus, Variant("Not Connected")},
        ValueCase{"FlagOne", {{kSat1DemodAt, 1}}, Sat1Demod, Variant("Yes")},
        ValueCase{"FlagZero", {{kSat1DemodAt, 0}}, Sat1Demod, Variant("No")},
        ValueCase{"FlagTwo", {{kTerTdmAt, 2}}, TerTDM, Variant("No")},
        ValueCase{"LastFlag", {{kTerTdmAt, 1}}, TerTDM, Variant("Yes")},
        ValueCase{"NoErrors", {}, Sat1BER_Percent, Variant(".0%")},
        ValueCase{"NoErrorsFull", {}, Sat1Percentage, Variant(100.0)},
        // 136 / 5440 * 100 is 2.5: both roundings take the half to the even neighbour.
        ValueCase{"HalfPercentText", {{kSat1High + 1, 0x88}}, Sat1BER_Percent, Variant("2.5%")},
        ValueCase{"HalfPercentValue", {{kSat1High + 1, 0x88}}, Sat1Percentage, Variant(98.0)},
        ValueCase{"HalfRaw", {{kSat1High + 1, 0x88}}, Sat1BER, Variant(136.0)},
        ValueCase{"TwelveAndAHalf",
                  {{kSat2High, 0x02}, {kSat2High + 1, 0xA8}},
                  Sat2BER_Percent,
                  Variant("12.5%")},
        ValueCase{"TwelveAndAHalfValue",
                  {{kSat2High, 0x02}, {kSat2High + 1, 0xA8}},
                  Sat2Percentage,
                  Variant(88.0)},
        ValueCase{"FullScaleSatellite",
                  {{kSat1High, 0x15}, {kSat1High + 1, 0x40}},
                  Sat1BER_Percent,
                  Variant("100.0%")},
        ValueCase{"FullScaleSatelliteValue",
                  {{kSat1High, 0x15}, {kSat1High + 1, 0x40}},
                  Sat1Percentage,
                  Variant(0.0)},
        ValueCase{"FullScaleTerrestrial",
                  {{kTerHigh, 0x1A}, {kTerHigh + 1, 0x90}},
                  TerBER_Percent,
                  Variant("100.0%")},
        ValueCase{"FullScaleTerrestrialValue",
                  {{kTerHigh, 0x1A}, {kTerHigh + 1, 0x90}},
                  TerPercent,
                  Variant(0.0)},
        ValueCase{"Maximum", {{kSat2High, 0xFF}, {kSat2High + 1, 0xFF}}, Sat2BER, Variant(65535.0)},
        ValueCase{"MaximumText",
                  {{kSat2High, 0xFF}, {kSat2High + 1, 0xFF}},
                  Sat2BER_Percent,
                  Variant("1204.7%")},
        ValueCase{"MaximumValue",
                  {{kSat2High, 0xFF}, {kSat2High + 1, 0xFF}},
                  Sat2Percentage,
                  Variant(-1105.0)},
        ValueCase{"CarrierToNoise50", {{kSat1CnAt, 0x50}}, Sat1CN, Variant("20.0")},
        ValueCase{"CarrierToNoise51", {{kSat1CnAt, 0x51}}, Sat1CN, Variant("20.2")},
        ValueCase{"CarrierToNoise52", {{kSat2CnAt, 0x52}}, Sat2CN, Variant("20.5")},
        ValueCase{"CarrierToNoise53", {{kSat2CnAt, 0x53}}, Sat2CN, Variant("20.8")},
        ValueCase{"CarrierToNoiseQuarter", {{kSat1CnAt, 0x01}}, Sat1CN, Variant(".2")},
        ValueCase{"CarrierToNoiseThreeQuarters", {{kSat1CnAt, 0x03}}, Sat1CN, Variant(".8")},
        ValueCase{"CarrierToNoiseHalf", {{kSat1CnAt, 0x02}}, Sat1CN, Variant(".5")},
        ValueCase{"CarrierToNoiseZero", {}, Sat2CN, Variant(".0")},
        ValueCase{"GainControl", {{kSatAgcAt, 0xC8}}, SatAGC, Variant(-56.0)},
        ValueCase{"GainControlZero", {}, TerAGC, Variant(-256.0)},
        ValueCase{"GainControlTop", {{kTerAgcAt, 0xFF}}, TerAGC, Variant(-1.0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SignalQuality, TheWorkedExampleInFull) {
  LiveControl live;
  // kSat1DemodAt + 4 is offset 10, the second satellite's TDM flag, hence the "Yes" at position 6.
  // The pair 03 E8 is 1000: on the satellite scale it is 18.38%, giving 82 and "18.4%", on the
  // terrestrial one 14.71%, giving 85 and "14.7%". The same raw value in both shows that the
  // scales are kept apart.
  auto p = decodeSignal(signalPayload({{kLevel, 2},
                                       {kAntenna, 3},
                                       {kSat1DemodAt, 1},
                                       {kSat1DemodAt + 4, 1},
                                       {kSat1High, 0x03},
                                       {kSat1High + 1, 0xE8},
                                       {kTerHigh, 0x03},
                                       {kTerHigh + 1, 0xE8},
                                       {kSatAgcAt, 0xC8},
                                       {kTerAgcAt, 0x10},
                                       {kSat1CnAt, 0x50},
                                       {kSat2CnAt, 0x53}}),
                        live);
  std::vector<Variant> expected = {
      Variant("Good"),  Variant("Connected"), Variant("Yes"),  Variant("No"),   Variant("No"),
      Variant("No"),    Variant("Yes"),       Variant("No"),   Variant(82.0),   Variant(1000.0),
      Variant("18.4%"), Variant(100.0),       Variant(0.0),    Variant(".0%"),  Variant(85.0),
      Variant(1000.0),  Variant("14.7%"),     Variant("20.0"), Variant("20.8"), Variant(-56.0),
      Variant(-240.0)};
  // ASSERT stops the test here on a wrong count, since the loop indexes expected with the
  // positions of p.
  ASSERT_EQ(p.size(), expected.size());
  for (size_t i = 0; i < p.size(); ++i) EXPECT_VARIANT(p[i], expected[i]) << i;
}

TEST(SignalQuality, LongerPayloadDecodesLikeItsFirst26Bytes) {
  LiveControl live;
  // Offsets 26 and 27 are nonzero, so reading past the known fields would show as a difference
  // between the two results.
  std::map<int, unsigned> bytes = {{kLevel, 1}, {kSat2CnAt, 0x51}, {26, 0xFF}, {27, 0x33}};
  auto longer = decodeSignal(signalPayload(bytes, 30), live);
  // Without clearing, the recorder would still hold the first event when the second decodeSignal
  // asks for the only one.
  live.recorder.clear();
  EXPECT_EQ(decodeSignal(signalPayload(bytes), live), longer);
}

TEST(SignalQuality, A25BytePayloadReadsTheLastTokenAsZero) {
  LiveControl live;
  // Offset 24 is the last real byte: 0x52 is 82 * 0.25 = 20.5. Offset 25 falls on the empty token
  // that ends the list and reads as 0, giving ".0".
  auto p = decodeSignal(signalPayload({{kSat1CnAt, 0x52}}, 25), live);
  ASSERT_EQ(p.size(), 21u);
  EXPECT_VARIANT(p[Sat1CN], Variant("20.5"));
  EXPECT_VARIANT(p[Sat2CN], Variant(".0"));
}

// Covers tokens that are not two clean hex digits, such as short, long, lower-case, empty and bad
// ones.
TEST(SignalQuality, TokensReadAsConvertReadsThem) {
  struct Case {
    const char* token;
    Variant level;
    int reports;
  };
  // "3" and "0002" are accepted despite their length, and "0a" is 10, which has no level name and
  // so comes out as the number. An empty token reads as 0 without a report. "zz", "1FF" (511, more
  // than a byte) and "-1" also read as 0, but with one report each.
  const Case cases[] = {{"03", Variant("Great"), 0},  {"3", Variant("Great"), 0},
                        {"0002", Variant("Good"), 0}, {"0a", Variant("10"), 0},
                        {"", Variant("None"), 0},     {"zz", Variant("None"), 1},
                        {"1FF", Variant("None"), 1},  {"-1", Variant("None"), 1}};
  for (const Case& c : cases) {
    LiveControl live;
    TokenList tokens = frameTokens(signalPayload({}));
    // Four tokens, 5A, A5 and the two length bytes, precede the code, so the level is token 4 + 3
    // = 7. It is replaced after framing, which leaves the rest of the frame well formed.
    tokens[4 + kLevel] = c.token;
    decodeExtendedSignalQuality(tokens);
    EXPECT_VARIANT(live.only("respExtendedSignalQuality")[SignalStatus], c.level) << c.token;
    // A count of 0 builds an empty vector, so the same line also checks that good tokens report
    // nothing.
    EXPECT_EQ(live.reportSources(), std::vector<std::string>(c.reports, "Hex2Int")) << c.token;
  }
}

TEST(SignalQuality, AShorterPayloadFailsOnTheReadBeyondWithoutEvent) {
  LiveControl live;
  // With 24 bytes the first carrier-to-noise value falls on the empty token and the second is
  // beyond the list. With 10 bytes the terrestrial TDM flag is the first read beyond it, and with
  // 1 byte the level already is.
  for (int length : {24, 10, 1}) {
    EXPECT_THROW(decodeExtendedSignalQuality(frameTokens(signalPayload({}, length))), Failure)
        << length;
  }
  // The decoder collects all 21 values before raising, so even the 24-byte payload, which fails on
  // a late read, delivers nothing.
  EXPECT_TRUE(live.recorder.named("respExtendedSignalQuality").empty());
}

}  // namespace
}  // namespace corvane::testing
