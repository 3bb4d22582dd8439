// SPDX-License-Identifier: MIT
// The receiver's replies pushed through the whole receive path: pseudo-terminal, OnComm,
// reassembly, dispatch, handler, raising routine and RadioState.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "responses/decoder_testing.h"
#include "responses/handlers.h"
#include "tests/support/wire_test.h"
#include "time/clock.h"

namespace corvane::testing {
namespace {

using DecodersWire = WireTest;

// What an event carries in place of a field the frame marks as absent.
const Variant kNA(int16_t{-1});
Variant n(double v) {
  return Variant(v);
}
Variant s(const char* v) {
  return Variant(v);
}
// Packs the tokens into a single array Variant, since the fatal and unknown events pass the whole
// frame as one parameter.
Variant tokens(const std::string& frame) {
  std::vector<Variant> out;
  for (const auto& t : frameTokens(frame)) out.emplace_back(t);
  return Variant(std::move(out));
}

// Every accessor, in a readable form.
std::vector<std::string> accessors(XMControl& c) {
  std::vector<std::string> out;
  // The values are rendered as text that includes their type, such as "i2 25", so comparing two
  // snapshots notices a changed type as well as a changed value, and a mismatch prints legibly.
  for (Variant v : {c.getCurrentChannelNumber(), c.getCurrentChannelName(), c.getCurrentGenre(),
                    c.getCurrentArtist(), c.getCurrentTitle(), c.getCurrentMuted(),
                    c.getCurrentRadioID(), c.getCurrentSongStartTime(), c.getCurrentSongEndTime(),
                    c.getCurrentSongTotalSec(), c.getCurrentSongTotalTime()})
    out.push_back(debugString(v));
  return out;
}

// One row of the table: the frame to feed, the typed event it must raise and that event's
// parameters in order. A row that gives no reports demands that none are made.
struct ReplyCase {
  const char* name;
  std::string payload;
  const char* event;
  std::vector<Variant> values;
  std::vector<std::string> reports = {};
};

// GoogleTest finds this by argument lookup and prints the row's name in place of its raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << c.name;
}

// Hex 19 is channel 25. The 01 ahead of the texts marks them as present; the row with nothing
// available has 00 there and expects kNA.
const std::string kChannelInfo25 =
    "A5 01 01 19 00 01 'Hits One'16 01 00 'Pop'16 01 'Nova Lark'16 'Neon Satellite'16";

// Bytes are not all read alike. In PoweredOn the date bytes 04 15 20 03 keep their hex digits and
// give "04-15-2003", while 0A is converted and gives "10". In SignalQuality the bytes C8 and FF
// are signed and give -56 and -1.
std::vector<ReplyCase> replyCases() {
  const std::string fatal = "FF 07";
  const std::string unknown = "42 01 02";
  return {
      {"PoweredOn",
       "80 01 00 00 21 04 15 20 03 05 01 0A 00 12 11 02 20 02 08 'CV4R7Q2M'",
       "respPoweredOn",
       {s("CV4R7Q2M"), s("21"), s("04-15-2003"), s("12"), s("11-02-2002"), s("05"), s("10")}},
      {"PoweredOff", "81 01 02 03", "respPoweredOff", {}},
      {"Chipset",
       "E3 01 00 85 12 11 02 20 02 31 06 18 20 03 07 09 27 20 02",
       "respGetChipsetInfo",
       {s("12"), s("11-02-2002"), s("31"), s("06-18-2003"), s("07"), s("09-27-2002")}},
      {"ChipsetWithoutMarker", "E3 01 00 84 12 11 02 20 02", "respGetChipsetInfo",
       std::vector<Variant>(6, kNA)},
      {"ChannelChangedConflict",
       "90 01 00 19 1A",
       "respChannelChanged",
       {s("26"), Variant(true), s("25"), s("26")}},
      {"ChannelRefused",
       "90 03 00 8C 8C",
       "respChannelChanged",
       {s(modResponse::kNotSubscribed), Variant(false), s(modResponse::kNotSubscribed),
        s(modResponse::kNotSubscribed)}},
      {"MuteSet", "93 01 00 01", "respMuteSet", {Variant(true)}},
      {"ExtendedChannelInfo",
       "A2 01 00 19 01 'Orbital Drift Collective'32 00 00 00 00 01 'Deep Field Transmission'32",
       "respExtendedChannelInfo",
       {s("Orbital Drift Collective"), s("Deep Field Transmission")}},
      {"ChannelInfo",
       kChannelInfo25,
       "respChannelInfo",
       {s("25"), s("Hits One"), s("Pop"), s("Nova Lark"), s("Neon Satellite"), s("")}},
      {"ChannelInfoNothingAvailable",
       "A5 02 00 1A 00 00 ''16 00 00 ''16 00 ''16 ''16",
       "respChannelInfo",
       {s("26"), kNA, kNA, kNA, kNA, kNA}},
      {"RadioID", "B1 01 00 08 'CV4R7Q2M'", "respRadioID", {s("CV4R7Q2M")}},
      {"LabelChangeMonitored", "D0 01 02 0C", "respLabelChangeMonitored", {n(12)}},
      {"MonitorChannelName",
       "D1 19 01 'Hits One'16",
       "respMonitorChannelName",
       {n(25), s("Hits One")}},
      {"MonitorChannelGenre", "D2 19 00 01 'Pop'16", "respMonitorChannelGenre", {n(25), s("Pop")}},
      {"MonitorArtistTitle",
       "D3 19 01 'Nova Lark'16 00 00 'Neon'14",
       "respMonitorArtistTitle",
       {s("25"), s("Nova Lark"), s("..Neon")}},
      {"MonitorArtistTitleAbsent",
       "D3 19 00 'x'16 'y'16",
       "respMonitorArtistTitle",
       {s("25"), kNA, kNA}},
      {"MonitorExtendedArtist",
       "D4 07 01 'Orbital Drift Collective'32",
       "respMonitorExtendedArtist",
       {n(7), s("Orbital Drift Collective")}},
      {"MonitorExtendedTitle",
       "D5 07 01 'Deep Field Transmission'32",
       "respMonitorExtendedTitle",
       {n(7), s("Deep Field Transmission")}},
      {"SongTime",
       "D6 19 03 01 01 00 B4 00 3C",
       "respMonitorSongTime",
       {n(25), n(3), n(60), n(180), n(120), s("10:02:00")}},
      {"SongTimeNoProgress",
       "D6 19 00 01 00 01 2C 00 3C",
       "respMonitorSongTime",
       {n(25), n(0), kNA, n(45), kNA, kNA},
       // Storing the absent remainder as a time text is refused, after the event.
       {"CalculateTime " + std::to_string(err::kOverflow)}},
      {"ActivationIndicated", "E0 01 02 03 04 05", "respActivationIndicated", {}},
      {"DeactivationIndicated", "E1", "respDeactivationIndicated", {}},
      {"FatalError", fatal, "respFatalError", {tokens(fatal)}},
      {"Unknown", unknown, "respUnknown", {tokens(unknown)}},
      {"SignalQuality",
       "C3 01 00 03 03 00 01 01 00 01 02 01 03 E8 00 88 03 E8 00 00 00 00 C8 FF 51 52 99",
       "respExtendedSignalQuality",
       {s("Great"), s("Connected"), s("Yes"),   s("Yes"),   s("No"),   s("Yes"), s("No"),
        s("Yes"),   n(82),          n(1000),    s("18.4%"), n(98),     n(136),   s("2.5%"),
        n(85),      n(1000),        s("14.7%"), s("20.2"),  s("20.5"), n(-56),   n(-1)}},
  };
}

// Joins the wire fixture with the parameter, so each row gets a fresh control and port of its own.
class Replies : public WireTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(Replies, RaiseTheirEventWithTypedValuesThenTheRawPair) {
  const ReplyCase& c = GetParam();
  // The clock is held still because the song's end is worked out from the present time. In
  // SongTime, 00 B4 is 180 and 00 3C is 60, which leaves 120 seconds, so the end is 10:02:00.
  ScopedClock clock("10:00:00");
  feedFrame(c.payload);
  // The whole list is compared, so an extra event fails the row just as a missing or misplaced one
  // does.
  EXPECT_EQ(eventNames(), (std::vector<std::string>{c.event, "respRAWALL", "respRAW"}));
  auto raised = live.recorder.named(c.event);
  ASSERT_EQ(raised.size(), 1u);
  // Stops here on a wrong count, since the loop below indexes both lists by the same number.
  ASSERT_EQ(raised[0].params.size(), c.values.size());
  for (size_t i = 0; i < c.values.size(); ++i)
    EXPECT_VARIANT(raised[0].params[i], c.values[i]) << i;
  // The fourth parameter of the raw event names the typed event that was raised for the same
  // frame.
  EXPECT_EQ(live.recorder.named("respRAW")[0].params[3], Variant(c.event));
  EXPECT_EQ(reports(), c.reports);
}

// Names each test after its row, so row names must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Wire, Replies, ::testing::ValuesIn(replyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecodersWire, RepliesWithoutStoresLeaveRadioStateAlone) {
  // These two replies do store something, so the snapshot holds values that a stray store or a
  // reset would disturb.
  feedFrame("D1 19 01 'Hits One'16");
  feedFrame("93 01 00 01");
  const auto before = accessors(live.control);
  for (const char* payload :
       {"80 01 00 00 21 04 15 20 03 05 01 0A 00 12 11 02 20 02 08 'CV4R7Q2M'", "81",
        "E3 01 00 85 12 11 02 20 02 31 06 18 20 03 07 09 27 20 02", "E0", "E1", "FF 07", "42",
        "A2 01 00 19 01 'A'32 00 00 00 00 01 'T'32", "D4 19 01 'A'32", "D5 19 01 'T'32",
        "C3 01 00 03 03 00 01 01 00 01 02 01 03 E8 00 88 03 E8 00 00 00 00 C8 FF 51 52"}) {
    SCOPED_TRACE(payload);
    feedFrame(payload);
    // Each frame is compared with the same first snapshot, so a change made by one shows up at
    // once under its own trace.
    EXPECT_EQ(accessors(live.control), before);
  }
  EXPECT_TRUE(reports().empty());
}

TEST_F(DecodersWire, ChannelRepliesStoreAfterTheHostHasSeenThem) {
  std::vector<std::string> duringEvent;
  // Reads the accessors while the event is still being raised, which tells a store made before the
  // event from one made after it.
  live.recorder.handler = [&](int32_t id, std::span<Variant* const>) {
    if (id == eventid::respChannelInfo || id == eventid::respChannelChanged)
      duringEvent.push_back(debugString(live.control.getCurrentChannelNumber()) + " " +
                            debugString(live.control.getCurrentChannelName()));
  };
  feedFrame("90 01 00 19 19");
  EXPECT_EQ(live.control.getCurrentChannelNumber(), Variant(int16_t{25}));
  feedFrame(kChannelInfo25);
  // The first entry still has channel 0 although the frame says 25. The second has 25, left by the
  // earlier reply, but no name yet, because the name is stored only once the event has returned.
  EXPECT_EQ(duringEvent, (std::vector<std::string>{R"(i2 0 str "")", R"(i2 25 str "")"}));
  EXPECT_EQ(live.control.getCurrentChannelName(), Variant("Hits One"));
  EXPECT_EQ(live.control.getCurrentGenre(), Variant("Pop"));
  EXPECT_EQ(live.control.getCurrentArtist(), Variant("Nova Lark"));
  EXPECT_EQ(live.control.getCurrentTitle(), Variant("Neon Satellite"));

  // Another channel's information and a refused change store nothing.
  const auto tuned = accessors(live.control);
  // Hex 1A is channel 26 while 25 is tuned, so its texts must not replace those of the current
  // channel.
  feedFrame("A5 01 00 1A 00 01 'Other'16 01 00 'Jazz'16 01 'A'16 'T'16");
  // The second byte is 02 here where the accepted change had 01, so channel 27 is not taken over.
  feedFrame("90 02 00 1B 1B");
  EXPECT_EQ(accessors(live.control), tuned);

  feedFrame("93 01 00 01");
  EXPECT_EQ(live.control.getCurrentMuted(), Variant(true));
  // Muting is switched both ways, since the final false alone could not be told from a value that
  // was never stored.
  feedFrame("93 01 00 00");
  EXPECT_EQ(live.control.getCurrentMuted(), Variant(false));
  feedFrame("B1 01 00 08 'CV4R7Q2M'");
  EXPECT_EQ(live.control.getCurrentRadioID(), Variant("CV4R7Q2M"));
  EXPECT_TRUE(reports().empty());
}

TEST_F(DecodersWire, LabelRepliesStoreWhatTheHostLeftInTheirValues) {
  std::string nameDuringEvent;
  live.recorder.handler = [&](int32_t id, std::span<Variant* const> params) {
    if (id == eventid::respMonitorChannelName)
      nameDuringEvent = debugString(live.control.getCurrentChannelName());
    // Event parameters arrive as pointers, so the host can overwrite them. The handler stores the
    // artist from that variable after the event, and the replacement ends up in the control.
    if (id == eventid::respMonitorArtistTitle) *params[1] = Variant("Renamed Artist");
  };
  feedFrame("D1 19 01 'Old Name'16");
  // The handler overwrites its note on each name event, so what remains is from this second frame:
  // the old name was still in place while the new one was being announced.
  feedFrame("D1 19 01 'Hits One'16");
  EXPECT_EQ(nameDuringEvent, R"(str "Old Name")");
  EXPECT_EQ(live.control.getCurrentChannelName(), Variant("Hits One"));

  feedFrame("D0 01 00 0C");
  EXPECT_EQ(live.control.getCurrentChannelNumber(), Variant(int16_t{12}));
  // A label reply also moves the current channel: the frame before set 12 (hex 0C), and this one
  // sets 25 (hex 19) along with the genre.
  feedFrame("D2 19 00 01 'Pop'16");
  EXPECT_EQ(live.control.getCurrentChannelNumber(), Variant(int16_t{25}));
  EXPECT_EQ(live.control.getCurrentGenre(), Variant("Pop"));

  feedFrame("D3 19 01 'Nova Lark'16 'Neon Satellite'16");
  // The recorded parameter shows the host's replacement too, not the text that came over the wire.
  EXPECT_EQ(live.recorder.named("respMonitorArtistTitle")[0].params[1], Variant("Renamed Artist"));
  EXPECT_EQ(live.control.getCurrentArtist(), Variant("Renamed Artist"));
  EXPECT_EQ(live.control.getCurrentTitle(), Variant("Neon Satellite"));
  EXPECT_TRUE(reports().empty());
}

TEST_F(DecodersWire, SongTimeStoresTheTimesAfterItsEvent) {
  ScopedClock clock("10:00:00");
  // Starts as a text no accessor gives here, so a handler that never ran is not mistaken for an
  // empty end time.
  std::string endDuringEvent = "unset";
  live.recorder.handler = [&](int32_t id, std::span<Variant* const>) {
    if (id == eventid::respMonitorSongTime)
      endDuringEvent = debugString(live.control.getCurrentSongEndTime());
  };
  // The total of 180 seconds less 60 leaves 120, which is stored as the total seconds. Counted
  // from the held clock, the start is 10:00:00 and the end 10:02:00.
  feedFrame("D6 19 00 01 01 00 B4 00 3C");
  EXPECT_EQ(endDuringEvent, R"(str "")");
  EXPECT_EQ(live.control.getCurrentChannelNumber(), Variant(int16_t{25}));
  EXPECT_EQ(live.control.getCurrentSongStartTime(), Variant("10:00:00"));
  EXPECT_EQ(live.control.getCurrentSongEndTime(), Variant("10:02:00"));
  EXPECT_EQ(live.control.getCurrentSongTotalSec(), Variant(int16_t{120}));
  double total = 120;
  // Compares against the control's own conversion of 120 seconds, so this checks which value was
  // stored and not how the text is formed.
  EXPECT_EQ(live.control.getCurrentSongTotalTime(), live.control.CalcTime(total));
  EXPECT_TRUE(reports().empty());
}

// A frame too short for a field that stops its handler: reported by the port's handler, no
// typed event and no raw pair; the next frame is received normally.
TEST_F(DecodersWire, AFrameTooShortForItsHandlerIsReportedByOnComm) {
  // Starts with a space because a report is the routine's name, a space and the error number.
  const std::string subscript = " " + std::to_string(err::kSubscript);
  const auto before = accessors(live.control);
  struct Case {
    const char* payload;
    std::vector<std::string> reports;
  } cases[] = {
      {"D0 01", {"OnComm" + subscript}},
      {"D6 19 00", {"OnComm" + subscript}},
      {"C3 01 00 03 03", {"OnComm" + subscript}},
      // The radio's XM ID comes first and reports its missing length byte itself.
      {"80 01 00 00 21", {"extractString" + subscript, "OnComm" + subscript}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    // Drops what the previous case recorded, so the exact comparisons below concern this frame
    // alone.
    live.recorder.clear();
    feedFrame(c.payload);
    EXPECT_EQ(reports(), c.reports);
    EXPECT_TRUE(eventNames().empty());
    feedFrame("E0");
    // The three are the typed event and its raw pair, which shows that the failed frame left
    // nothing behind to upset the next one.
    EXPECT_EQ(eventNames().size(), 3u);
  }
  // Checked once after all the cases: neither a handler that stopped part way nor the E0 frames in
  // between may have stored anything.
  EXPECT_EQ(accessors(live.control), before);
}

}  // namespace
}  // namespace corvane::testing
