// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "responses/decoder_testing.h"

namespace corvane::testing {
namespace {

using namespace modResponse;

// Calls the label handlers directly with hand-built frames and checks the event that a live
// control records. No dispatch takes place, so the first payload byte only fills the response
// code's slot, and the byte after it is data offset 0. The table holds complete frames and expects
// no errors; the two tests after it cut frames short to tell reported text bytes from channel
// bytes that throw.
const Variant kNotAvailable(int16_t{-1});

struct LabelCase {
  friend void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  // Called as a plain function, so a case must pair the handler with the event name it raises.
  void (*decode)(TokenList);
  const char* event;
  std::string payload;
  // In the order of the event's parameters; a number and its decimal text differ, as in
  // Variant(25.0) and Variant("25").
  std::vector<Variant> expected;
  bool texts;  // a text field is read through Hex2Str/Hex2Int
};

class LabelReports : public ::testing::TestWithParam<LabelCase> {};

// The handlers reach the control through gXMControl, so it must be live before the call.
TEST_P(LabelReports, DeliverChannelNumberAndLabel) {
  const LabelCase& c = GetParam();
  LiveControl live;
  c.decode(frameTokens(c.payload));
  auto p = live.only(c.event);
  // Stops the test on a wrong count, which keeps the loop from indexing past the expected values.
  // It also covers a missing event, for which only() returns an empty list.
  ASSERT_EQ(p.size(), c.expected.size());
  for (size_t i = 0; i < p.size(); ++i) EXPECT_VARIANT(p[i], c.expected[i]) << i;
  // Holds because the frames in the table contain each byte their fields ask for.
  EXPECT_TRUE(live.recorder.errors().empty());
}

// Fills the extended field exactly, with no padding to hide a shift: a start one byte late would
// lose the "A" and end on the empty last token without any report.
const std::string kLong = "An Extended Title Of Thirty-Two.";  // 32 characters

// The genre cases give offsets 1 and 2 opposite values, so reading availability from the wrong one
// flips the result. In ArtistTitleWithDecimalChannel the zero-filled artist becomes sixteen dots,
// which the trim keeps.
INSTANTIATE_TEST_SUITE_P(
    Responses, LabelReports,
    ::testing::Values(LabelCase{"MonitoredAtOffsetThree",
                                decodeLabelChangeMonitored,
                                "respLabelChangeMonitored",
                                "D0 01 02 0C",
                                {Variant(12.0)},
                                false},
                      LabelCase{"NameAsNumberAndTrimmedText",
                                decodeMonitorChannelName,
                                "respMonitorChannelName",
                                "D1 19 01 " + hexOf("Hits 1", 16),
                                {Variant(25.0), Variant("Hits 1")},
                                true},
                      LabelCase{"NameAbsent",
                                decodeMonitorChannelName,
                                "respMonitorChannelName",
                                "D1 19 00 " + hexOf("Hits 1", 16),
                                {Variant(25.0), kNotAvailable},
                                false},
                      LabelCase{"Genre",
                                decodeMonitorChannelGenre,
                                "respMonitorChannelGenre",
                                "D2 19 00 01 " + hexOf("Rock", 16),
                                {Variant(25.0), Variant("Rock")},
                                true},
                      LabelCase{"GenreAbsent",
                                decodeMonitorChannelGenre,
                                "respMonitorChannelGenre",
                                "D2 19 01 00 " + hexOf("Rock", 16),
                                {Variant(25.0), kNotAvailable},
                                false},
                      LabelCase{"ArtistTitleWithDecimalChannel",
                                decodeMonitorArtistTitle,
                                "respMonitorArtistTitle",
                                "D3 19 01 " + repeatByte("00", 16) + " " + hexOf("A Title", 16),
                                {Variant("25"), Variant(std::string(16, '.')), Variant("A Title")},
                                true},
                      LabelCase{"ArtistTitleShareTheirAvailability",
                                decodeMonitorArtistTitle,
                                "respMonitorArtistTitle",
                                "D3 19 00 " + hexOf("Artist", 16) + " " + hexOf("A Title", 16),
                                {Variant("25"), kNotAvailable, kNotAvailable},
                                true},
                      LabelCase{"ExtendedArtist",
                                decodeMonitorExtendedArtist,
                                "respMonitorExtendedArtist",
                                "D4 07 01 " + hexOf(kLong),
                                {Variant(7.0), Variant(kLong)},
                                true},
                      LabelCase{"ExtendedTitle",
                                decodeMonitorExtendedTitle,
                                "respMonitorExtendedTitle",
                                "D5 07 01 " + hexOf(kLong),
                                {Variant(7.0), Variant(kLong)},
                                true},
                      LabelCase{"ExtendedTitleAbsent",
                                decodeMonitorExtendedTitle,
                                "respMonitorExtendedTitle",
                                "D5 07 00 " + hexOf(kLong),
                                {Variant(7.0), kNotAvailable},
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

// The name covers tokens 7 to 22 while the list ends at 17, so tokens 18 to 22 are reported.
TEST(LabelReportsShort, ATextPastTheFrameReportsEachMissingByteAndStillRaises) {
  LiveControl live;
  // Ten of the sixteen name bytes, then the empty last token: five missing.
  decodeMonitorChannelName(frameTokens("D1 19 01 " + hexOf("Radio Hits")));
  auto p = live.only("respMonitorChannelName");
  // Must stop the test here, since p[1] is read next.
  ASSERT_EQ(p.size(), 2u);
  EXPECT_VARIANT(p[1], Variant("Radio Hits"));
  EXPECT_EQ(live.reportSources(), std::vector<std::string>(5, "extractString"));
}

// Channel and text treat the frame's end differently: a channel byte beyond it throws, a text byte
// beyond it is reported.
TEST(LabelReportsShort, TheChannelByteReadsTheLastTokenAsZeroAndFailsBeyond) {
  LiveControl live;
  // The channel byte is the empty last token: channel 0.
  decodeLabelChangeMonitored(frameTokens("D0 01 02"));
  EXPECT_VARIANT(live.only("respLabelChangeMonitored").at(0), Variant(0.0));

  // Drops the event raised above, which would otherwise make the check for no events fail.
  live.recorder.clear();
  // Offset 2 is token 7, but this list ends with the empty token 6. The exception leaves the
  // handler before it raises.
  EXPECT_THROW(decodeLabelChangeMonitored(frameTokens("D0 01")), Failure);
  EXPECT_TRUE(live.recorder.events.empty());

  // At offset 1 the code-only frame still holds the empty last token: channel 0, and the
  // name's missing availability byte makes the name absent.
  decodeMonitorChannelName(frameTokens("D1"));
  auto p = live.only("respMonitorChannelName");
  ASSERT_EQ(p.size(), 2u);
  EXPECT_VARIANT(p[0], Variant(0.0));
  EXPECT_VARIANT(p[1], kNotAvailable);
  // One report, not seventeen: the missing availability byte ends extractString before it reads
  // the sixteen name bytes.
  EXPECT_EQ(live.reportSources(), std::vector<std::string>{"extractString"});
}

}  // namespace
}  // namespace corvane::testing
