// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "responses/decoder_testing.h"

namespace corvane::testing {
namespace {

using namespace modResponse;

const Variant kNotAvailable(int16_t{-1});
// The empty variant, which a channel gets when the status is none of the known ones. It differs
// from the -1 of an absent field and from the empty text of a missing byte.
const Variant kNoValue;

struct ChangedCase {
  // Makes a failing case print its name instead of the raw bytes of the struct.
  friend void PrintTo(const ChangedCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::string payload;
  Variant channelNumber;
  bool conflict;
  Variant channel1;
  Variant channel2;
  bool decimal;  // the channel texts come from Hex2Int
};

class ChannelChanged : public ::testing::TestWithParam<ChangedCase> {};

TEST_P(ChannelChanged, DeliversNumberConflictAndBothChannels) {
  const ChangedCase& c = GetParam();
  LiveControl live;
  decodeChannelChanged(frameTokens(c.payload));
  auto p = live.only("respChannelChanged");
  // An assertion rather than an expectation, so that a wrong count ends the test before the
  // indexing below.
  ASSERT_EQ(p.size(), 4u);
  EXPECT_VARIANT(p[0], c.channelNumber);
  EXPECT_VARIANT(p[1], Variant(c.conflict));
  EXPECT_VARIANT(p[2], c.channel1);
  EXPECT_VARIANT(p[3], c.channel2);
}

// In "90 01 00 19 1A" the status is 01 and the channels are 0x19 and 0x1A, so the texts are "25"
// and "26", they conflict, and the number is taken from the second. A first channel of "0" or with
// no value makes the number an integer 0 instead of a text. With status 02 or 03 both channels get
// the same fixed text whatever their bytes say, so there is no conflict.
INSTANTIATE_TEST_SUITE_P(
    Responses, ChannelChanged,
    ::testing::Values(
        ChangedCase{"Changed", "90 01 00 19 19", Variant("25"), false, Variant("25"), Variant("25"),
                    true},
        ChangedCase{"ChangedWithConflict", "90 01 00 19 1A", Variant("26"), true, Variant("25"),
                    Variant("26"), true},
        ChangedCase{"FirstChannelZero", "90 01 00 00 19", Variant(int16_t{0}), true, Variant("0"),
                    Variant("25"), true},
        ChangedCase{"DoesNotExist", "90 02 00 19 19", Variant(kChannelDoesNotExist), false,
                    Variant(kChannelDoesNotExist), Variant(kChannelDoesNotExist), false},
        ChangedCase{"NotSubscribed", "90 03 00 19 19", Variant(kNotSubscribed), false,
                    Variant(kNotSubscribed), Variant(kNotSubscribed), false},
        ChangedCase{"UnexpectedStatus", "90 00 00 19 19", Variant(int16_t{0}), false, kNoValue,
                    kNoValue, false},
        // The status is the empty last token: unexpected, nothing else is read.
        ChangedCase{"OnlyTheCode", "90", Variant(int16_t{0}), false, kNoValue, kNoValue, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The cases above compare against the constants themselves and would still pass if the wording
// changed; this pins the wording.
TEST(ChannelChangedTexts, AreTheFixedTexts) {
  EXPECT_STREQ(kChannelDoesNotExist, "Channel Does Not Exist | Could Not Change Channel");
  EXPECT_STREQ(kNotSubscribed, "Not Subscribed to Premium Channel | Could Not Change Channel");
}

TEST(ChannelChanged, ChannelBytesPastTheFrameAreReportedAndTheEventStillRaised) {
  LiveControl live;
  decodeChannelChanged(frameTokens("90 01 00"));
  auto p = live.only("respChannelChanged");
  ASSERT_EQ(p.size(), 4u);
  EXPECT_VARIANT(p[2], Variant(""));
  EXPECT_VARIANT(p[3], Variant(""));
  EXPECT_VARIANT(p[1], Variant(false));
  // One report for two missing channels: the first falls on the empty token that ends the frame,
  // which reads as empty text without a report, and the second lies past it.
  EXPECT_EQ(live.reportSources(), std::vector<std::string>{"extractString"});
}

TEST(MuteSet, OnlyStateOneIsMuted) {
  LiveControl live;
  // The state is the fourth byte written. It is compared as the text "01", so 02 is not muted
  // either. In "93 00 00" it falls on the empty last token, which is read without a report.
  for (const char* payload : {"93 00 00 01", "93 00 00 00", "93 00 00 02", "93 00 00", "93 00"})
    decodeMuteSet(frameTokens(payload));
  auto events = live.recorder.named("respMuteSet");
  ASSERT_EQ(events.size(), 5u);
  std::vector<Variant> expected = {Variant(true), Variant(false), Variant(false), Variant(false),
                                   Variant(false)};
  for (size_t i = 0; i < events.size(); ++i) EXPECT_VARIANT(events[i].params.at(0), expected[i]);
  // Only the last frame lacks the state byte.
  EXPECT_EQ(live.reportSources(), std::vector<std::string>{"extractString"});
}

// An extended channel reply: availability at offsets 4 and 41, texts at 5-36 and 42-73.
std::string extendedPayload(const char* artistFlag, const std::string& artist,
                            const char* titleFlag, const std::string& title) {
  // Both texts fill their 32 bytes, because a shorter one would shift the title's availability
  // byte away from where the decoder looks for it.
  return "A2 00 00 00 " + std::string(artistFlag) + " " + hexOf(artist, 32) + " 00 00 00 00 " +
         titleFlag + " " + hexOf(title, 32);
}

TEST(ExtendedChannelInfo, DeliversBothLongTextsOrNotAvailable) {
  LiveControl live;
  // Fills the field exactly, so a decoder that dropped the last byte would fail here.
  const std::string artist = "The Very Long Named Orchestra Of";  // 32 characters
  decodeExtendedChannelInfo(frameTokens(extendedPayload("01", artist, "01", "Night Song")));
  // The artist's bytes are still in the frame; the zero flag alone must suppress them.
  decodeExtendedChannelInfo(frameTokens(extendedPayload("00", artist, "01", "Night Song")));
  decodeExtendedChannelInfo(frameTokens(extendedPayload("01", artist, "00", "Night Song")));
  auto events = live.recorder.named("respExtendedChannelInfo");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].params, (std::vector<Variant>{Variant(artist), Variant("Night Song")}));
  EXPECT_EQ(events[1].params, (std::vector<Variant>{kNotAvailable, Variant("Night Song")}));
  EXPECT_EQ(events[2].params, (std::vector<Variant>{Variant(artist), kNotAvailable}));
  EXPECT_TRUE(live.recorder.errors().empty());
}

// A channel information reply for channel 0x19.
std::string channelInfoPayload(const char* radioFlag, const char* nameFlag, const char* genreFlag,
                               const char* songFlag) {
  // Counted after the code, the radio flag lands at 1, the channel at 2, the name flag at 4 with
  // its text from 5, the genre flag at 21 with its text from 23, and the song flag at 39 with the
  // artist from 40 and the title from 56. The lone 00 bytes keep these positions.
  return std::string("A5 00 ") + radioFlag + " 19 00 " + nameFlag + " " + hexOf("Hits 1", 16) +
         " " + genreFlag + " 00 " + hexOf("Pop", 16) + " " + songFlag + " " +
         hexOf("Some Artist", 16) + " " + hexOf("Some Title", 16, 0);
}

struct InfoCase {
  friend void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::string payload;
  // In the order the event passes them: channel number, name, genre, artist, title, radio ID.
  std::vector<Variant> expected;
};

class ChannelInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(ChannelInfo, DeliversTheFieldsWithTheirAvailability) {
  LiveControl live;
  decodeChannelInfo(frameTokens(GetParam().payload));
  EXPECT_EQ(live.only("respChannelInfo"), GetParam().expected);
  EXPECT_TRUE(live.recorder.errors().empty());
}

// The title is padded with zero bytes, unlike the other texts, and these come out as dots: ten
// characters and six dots make up the 16 bytes.
const Variant kTitle("Some Title......");

// Each case after the first clears one flag. Clearing the song flag loses both artist and title,
// which share it. A set radio flag yields an empty text, a cleared one the -1 of an absent field.
INSTANTIATE_TEST_SUITE_P(
    Responses, ChannelInfo,
    ::testing::Values(InfoCase{"AllPresent",
                               channelInfoPayload("01", "01", "01", "01"),
                               {Variant("25"), Variant("Hits 1"), Variant("Pop"),
                                Variant("Some Artist"), kTitle, Variant("")}},
                      InfoCase{"NameAbsent",
                               channelInfoPayload("01", "00", "01", "01"),
                               {Variant("25"), kNotAvailable, Variant("Pop"),
                                Variant("Some Artist"), kTitle, Variant("")}},
                      InfoCase{"GenreAbsent",
                               channelInfoPayload("01", "01", "00", "01"),
                               {Variant("25"), Variant("Hits 1"), kNotAvailable,
                                Variant("Some Artist"), kTitle, Variant("")}},
                      InfoCase{"SongAbsent",
                               channelInfoPayload("01", "01", "01", "00"),
                               {Variant("25"), Variant("Hits 1"), Variant("Pop"), kNotAvailable,
                                kNotAvailable, Variant("")}},
                      InfoCase{"NoRadioId",
                               channelInfoPayload("00", "01", "01", "01"),
                               {Variant("25"), Variant("Hits 1"), Variant("Pop"),
                                Variant("Some Artist"), kTitle, kNotAvailable}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChannelInfoShortFrame, ReportsTheMissingBytesAndStillRaises) {
  LiveControl live;
  // Code only: the radio-ID flag and everything after it lie beyond the frame. The event is
  // raised; comparing its empty channel number with the current channel then fails.
  EXPECT_THROW(decodeChannelInfo(frameTokens("A5")), Failure);
  // The event was recorded before the exception, so it can still be examined.
  auto p = live.only("respChannelInfo");
  ASSERT_EQ(p.size(), 6u);
  EXPECT_VARIANT(p[1], kNotAvailable);  // a missing availability byte counts as absent
  EXPECT_VARIANT(p[5], kNotAvailable);
  // The channel has no availability byte, so its missing value is an empty text rather than -1.
  EXPECT_VARIANT(p[0], Variant(""));
  // The channel byte, then the availability bytes of name, genre and artist/title (twice).
  EXPECT_EQ(live.reportSources(), std::vector<std::string>(5, "extractString"));
}

TEST(RadioID, DeliversTheCountedText) {
  LiveControl live;
  // The length byte 08 takes exactly eight characters, leaving the trailing zeros out.
  decodeRadioID(frameTokens("B1 00 00 08 " + hexOf("0123ABCD") + " 00 00"));
  // A length of zero gives an empty text even though two more bytes follow.
  decodeRadioID(frameTokens("B1 00 00 00 41 42"));
  decodeRadioID(frameTokens("B1 00"));  // the length byte is beyond the frame
  auto events = live.recorder.named("respRadioID");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_VARIANT(events[0].params.at(0), Variant("0123ABCD"));
  EXPECT_VARIANT(events[1].params.at(0), Variant(""));
  EXPECT_VARIANT(events[2].params.at(0), Variant(""));
  // The last two replies deliver the same empty text; only the one without a length byte is
  // reported.
  EXPECT_EQ(live.reportSources(), std::vector<std::string>{"extractString"});
}

}  // namespace
}  // namespace corvane::testing
