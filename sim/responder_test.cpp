// SPDX-License-Identifier: MIT
#include "responder.h"

#include <gtest/gtest.h>

#include <sstream>

#include "bytes_testing.h"
#include "frame.h"

namespace corvane::sim {
namespace {

using test::bytes;

// Holds one channel for each outcome the tests need: 7 and 20 can be tuned, 99 needs a
// subscription, and 5 is left out so it can stand for a channel that is not carried. The artist
// and title on channel 20 are 20 and 25 characters long, so they are cut in 16-character fields
// but fit whole in 32-character ones. With one song per channel, the labels are the same wherever
// the playlist starts.
Lineup smallLineup() {
  std::istringstream in(
      "channel 7 | Hits 7 | Pop\n"
      "song Ann Arbor | Long Road | 180\n"
      "channel 20 | Jazz Cafe | Jazz\n"
      "song The Carl Weston Trio | Late Set at the Blue Door | 300\n"
      "channel 99 | Premium Live | Comedy | premium\n"
      "song Gus | Open Mic | 100\n");
  return readLineup(in, "small");
}

std::vector<std::string> hexAll(const std::vector<std::string>& payloads) {
  std::vector<std::string> out;
  for (const auto& p : payloads) out.push_back(toHex(p));
  return out;
}

TEST(Responder, AnswersEachCommandWithItsReplyLayout) {
  const std::string channel7 =
      "A5 01 00 07 00 01 'Hits 7'16 01 00 'Pop'16 01 'Ann Arbor'16 'Long Road'16";
  // Channel 20 travels as 14 hex. Both song texts stop after exactly 16 characters, which leaves a
  // trailing space in each.
  const std::string channel20 =
      "A5 01 00 14 00 01 'Jazz Cafe'16 01 00 'Jazz'16 01 'The Carl Weston '16 'Late Set at the '16";
  const std::string noChannel = "A5 02 00 05 00 00 ''16 00 00 ''16 00 ''16 ''16";
  // An empty reply list means that nothing at all may be sent. In the 25 rows, 08 asks for the
  // named channel and 09 for the one after it: 08 is not carried and still leads to 20, while 63
  // hex (99) is the last channel and wraps round to 7.
  struct Case {
    const char* command;
    std::vector<std::string> replies;
  } cases[] = {
      {"74 00 01", {"E4 01 00 80"}},
      {"74 0D", {"E4 01 00 8D 01"}},
      {"74 02 01 01", {"E4 01 00 82"}},
      {"74 0B 00", {"E4 01 00 8B"}},
      {"00 10 10 10 01", {"80 01 00 00 21 04 15 20 03 07 00 00 01 12 11 02 20 02 08 'CV4R7Q2M'"}},
      {"01 01", {"81 01"}},
      {"10 02 14 00 00 01", {"90 01 00 14 14"}},
      {"10 02 05 00 00 01", {"90 02 00 05 05"}},
      {"10 02 63 00 00 01", {"90 03 00 63 63"}},
      {"13 01", {"93 01 00 01"}},
      {"13 00", {"93 01 00 00"}},
      {"25 08 07 00", {channel7}},
      {"25 08 05 00", {noChannel}},
      {"25 09 07 00", {channel20}},
      {"25 09 08 00", {channel20}},
      {"25 09 63 00", {channel7}},
      {"22 14",
       {"A2 01 00 14 01 'The Carl Weston Trio'32 00 00 00 00 01 'Late Set at the Blue Door'32"}},
      {"22 05", {"A2 02 00 05 00 ''32 00 00 00 00 00 ''32"}},
      {"31", {"B1 01 00 08 'CV4R7Q2M'"}},
      {"70 05", {"E3 01 00 85 12 11 02 20 02 31 06 18 20 03 07 09 27 20 02"}},
      {"50 07 01 00 00 00", {"D0 01 00 07", "D1 07 01 'Hits 7'16"}},
      {"50 07 00 01 00 00", {"D0 01 00 07", "D2 07 00 01 'Pop'16"}},
      {"50 14 00 00 00 01",
       {"D0 01 00 14", "D4 14 01 'The Carl Weston Trio'32",
        "D5 14 01 'Late Set at the Blue Door'32"}},
      {"50 07 00 00 00 00", {"D0 01 00 07"}},
      {"50 05 01 01 01 01", {"D0 02 00 05"}},
      {"42", {}},
      {"", {}},
      {"10 02", {}},
      {"25 08", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // A new responder for each case keeps tuning, mute and monitoring from leaking between rows;
    // the power-up row, for example, relies on channel 7 still being tuned.
    Responder r(smallLineup(), {});
    std::vector<std::string> expected;
    for (const auto& e : c.replies) expected.push_back(toHex(bytes(e)));
    EXPECT_EQ(hexAll(r.handle(bytes(c.command), 0)), expected);
  }
}

TEST(Responder, UnknownCommandsGetAFatalErrorOnlyWhenAsked) {
  Responder quiet(smallLineup(), {});
  EXPECT_TRUE(quiet.handle(bytes("42 01"), 0).empty());
  Responder loud(smallLineup(), {.seed = 1, .fatalOnUnknown = true});
  EXPECT_EQ(hexAll(loud.handle(bytes("42 01"), 0)), std::vector<std::string>{"FF 42"});
  EXPECT_EQ(hexAll(loud.handle(bytes("13"), 0)), std::vector<std::string>{"FF 13"});
  // An empty command has no first byte to echo, so 00 takes its place after FF.
  EXPECT_EQ(hexAll(loud.handle("", 0)), std::vector<std::string>{"FF 00"});
}

TEST(Responder, TracksTunedChannelAndMute) {
  Responder r(smallLineup(), {});
  EXPECT_EQ(r.tunedChannel(), 7);  // the first channel not needing a subscription
  r.handle(bytes("10 02 14 00 00 01"), 0);
  EXPECT_EQ(r.tunedChannel(), 20);
  r.handle(bytes("10 02 63 00 00 01"), 0);  // premium: refused
  r.handle(bytes("10 02 05 00 00 01"), 0);  // not carried: refused
  EXPECT_EQ(r.tunedChannel(), 20);
  // The power-up reply names the tuned channel as its last audio service.
  EXPECT_EQ(static_cast<unsigned char>(r.handle(bytes("00 10 10 10 01"), 0)[0][9]), 20);
  r.handle(bytes("13 01"), 0);
  EXPECT_TRUE(r.muted());
  // The argument is not a plain nonzero test: 02 leaves the receiver unmuted just as 00 does.
  r.handle(bytes("13 02"), 0);
  EXPECT_FALSE(r.muted());
}

// Signal values as the host reads them.
TEST(Responder, SignalQualityIsBelievableAndRepeatableForASeed) {
  // Both responders get the same seed and the same number of calls, so their random generators
  // stay in step and every round can be compared byte for byte.
  Responder a(smallLineup(), {.seed = 5});
  Responder b(smallLineup(), {.seed = 5});
  for (int i = 0; i < 50; ++i) {
    const std::string reply = a.handle(bytes("43"), 0).at(0);
    ASSERT_EQ(reply, b.handle(bytes("43"), 0).at(0));
    // This has to be an ASSERT, because the checks below index up to byte 25 and would read past a
    // shorter reply.
    ASSERT_EQ(reply.size(), 26u);
    // Without the cast, bytes above 7F would come out negative where char is signed, and the
    // comparisons would fail.
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(reply[k]); };
    EXPECT_EQ(at(0), 0xC3);
    EXPECT_TRUE(at(3) == 2 || at(3) == 3) << "signal level " << int(at(3));
    EXPECT_EQ(at(4), 3);  // antenna connected
    for (std::size_t k = 6; k <= 11; ++k) EXPECT_EQ(at(k), 1) << k;
    // The two bytes form a big-endian number that is scaled to a percentage. Bytes 01 10 give 272,
    // and 272 / 5440 is 5 percent; the limit of 10 percent means a raw value below 544 here and
    // below 680 for the next one.
    const double sat1 = (at(12) * 256 + at(13)) / 5440.0 * 100;
    const double ter = (at(16) * 256 + at(17)) / 6800.0 * 100;
    EXPECT_LT(sat1, 10.0);
    EXPECT_LT(ter, 10.0);
    // The unit is a quarter, so 17.0 is a raw 68 and the upper limit of 21.0 a raw 84.
    EXPECT_GE(at(24) * 0.25, 17.0);
    EXPECT_LE(at(25) * 0.25, 21.0);
    EXPECT_GT(at(22), 0x80);  // gain control reads negative
  }
}

std::string songTimeHex(int channel, int duration, int progress) {
  // A time is sent as two bytes that are added, not as high and low byte: the second takes up to
  // 255 and the first takes the rest. So 180 becomes 0 and 180, and 264 becomes 9 and 255. This
  // works up to 510 seconds; the longest song used here has 300.
  auto split = [](int s) {
    const int low = std::min(s, 255);
    return std::string{static_cast<char>(s - low), static_cast<char>(low)};
  };
  // The braced list builds the string from single characters, so the 0 byte is kept instead of
  // ending the text.
  return toHex(std::string{static_cast<char>(0xD6), static_cast<char>(channel), 0, 1, 1} +
               split(duration) + split(progress));
}

TEST(Responder, MonitoringReportsAllLabelsThenSongTimeFromTheSongClock) {
  Responder r(smallLineup(), {.seed = 3});
  const double now = 1000;
  const Channel& jazz = *r.lineup().find(20);
  // The seed decides where the playlist stood at clock 0, so the elapsed time is asked for rather
  // than written down as a constant.
  const int elapsed = r.position(jazz, now).elapsed;
  const auto replies = hexAll(r.handle(bytes("50 14 01 01 01 01"), now));
  const std::vector<std::string> expected = {
      toHex(bytes("D0 01 00 14")),
      toHex(bytes("D1 14 01 'Jazz Cafe'16")),
      toHex(bytes("D2 14 00 01 'Jazz'16")),
      toHex(bytes("D3 14 01 'The Carl Weston '16 'Late Set at the '16")),
      toHex(bytes("D4 14 01 'The Carl Weston Trio'32")),
      toHex(bytes("D5 14 01 'Late Set at the Blue Door'32")),
      songTimeHex(20, 300, elapsed),
  };
  EXPECT_EQ(replies, expected);
  EXPECT_EQ(r.monitoredChannel(), 20);
  // 300 seconds travel as 45 + 255.
  EXPECT_EQ(expected.back().substr(15, 5), "2D FF");

  // Thirty seconds before the end of a 300-second song about 270 have passed, so now the progress
  // needs both bytes too, not just the duration.
  const double later = now + r.position(jazz, now).untilEnd - 30;
  const int elapsedLater = r.position(jazz, later).elapsed;
  EXPECT_GT(elapsedLater, 200);
  EXPECT_EQ(hexAll(r.songTime(later)),
            std::vector<std::string>{songTimeHex(20, 300, elapsedLater)});
}

TEST(Responder, SongChangeOnTheMonitoredChannelResendsSongLabels) {
  std::istringstream in(
      "channel 33 | Copper Alley | Blues\n"
      "song Big Earl Tanner | Rusty Hinge Blues | 264\n"
      "song Lucinda Fairweather | Rail Yard No. 9 | 289\n");
  Responder r(readLineup(in, "two"), {.seed = 9});
  const Channel& blues = r.lineup().channels.front();
  double now = 0;
  r.handle(bytes("50 21 00 00 01 00"), now);  // artist/title and song time only
  for (int change = 0; change < 4; ++change) {
    const SongPosition before = r.position(blues, now);
    EXPECT_TRUE(r.tick(now + before.untilEnd - 0.5).empty());
    // The extra 0.01 puts the clock clearly past the boundary despite rounding, yet still within
    // second 0 of the new song, which is the progress expected below.
    now += before.untilEnd + 0.01;
    const std::size_t next = (before.index + 1) % 2;
    const Song& song = blues.songs[next];
    const std::vector<std::string> expected = {
        toHex(bytes("D3 21 01 '" + song.artist.substr(0, 16) + "'16 '" + song.title.substr(0, 16) +
                    "'16")),
        songTimeHex(33, song.seconds, 0),
    };
    EXPECT_EQ(hexAll(r.tick(now)), expected) << change;
    // A second tick within the same song stays silent; the labels go out once per change.
    EXPECT_TRUE(r.tick(now + 1).empty());
    EXPECT_GT(*r.untilSongChange(now), 200);
  }
}

TEST(Responder, MonitoringStopsOnPowerDownAndMovesToANewChannel) {
  Responder r(smallLineup(), {});
  r.handle(bytes("50 07 01 01 01 01"), 0);
  // There is one monitor slot, so this request replaces channel 7 instead of adding to it.
  r.handle(bytes("50 14 01 01 01 01"), 0);
  EXPECT_EQ(r.monitoredChannel(), 20);
  r.handle(bytes("01 01"), 0);
  EXPECT_FALSE(r.monitoredChannel());
  EXPECT_TRUE(r.songTime(10).empty());
  // Clock 10000 is many song lengths on, so a monitor that was still active would have a change to
  // report.
  EXPECT_TRUE(r.tick(10000).empty());
  EXPECT_FALSE(r.untilSongChange(10));
  r.handle(bytes("50 07 01 01 01 01"), 0);
  r.handle(bytes("50 05 01 01 01 01"), 0);  // not carried: nothing is monitored
  EXPECT_FALSE(r.monitoredChannel());
}

// The host restarts reassembly wherever 5A A5 appears, so no reply may hold the pair past its
// start.
TEST(Responder, NoReplyFromTheShippedLineupHoldsTheHeaderPairInside) {
  Responder r(loadLineup(CORVANE_SIM_LINEUP), {.seed = 11});
  const std::string pair = bytes("5A A5");
  auto check = [&](const std::vector<std::string>& payloads, const std::string& what) {
    for (const auto& p : payloads)
      EXPECT_EQ(encodeFrame(p).find(pair, 1), std::string::npos) << what << ": " << toHex(p);
  };
  // Covers every value of the channel byte, including 5A and A5 themselves, which replies echo
  // next to other bytes.
  for (int ch = 0; ch < 256; ++ch) {
    const std::string c(1, static_cast<char>(ch));
    const std::string what = "channel " + std::to_string(ch);
    // The explicit length of 2 is needed because the text starts with a 00 byte and would
    // otherwise be taken as empty.
    check(r.handle("\x10\x02" + c + std::string("\x00\x01", 2), 0), what);
    check(r.handle("\x22" + c, 0), what);
    check(r.handle("\x25\x08" + c, 0), what);
    check(r.handle("\x25\x09" + c, 0), what);
    check(r.handle("\x70" + c, 0), what);
    check(r.handle("\x74" + c, 0), what);
  }
  check(r.handle(bytes("00 10 10 10 01"), 0), "power up");
  check(r.handle(bytes("31"), 0), "radio id");
  for (int i = 0; i < 200; ++i) check(r.handle(bytes("43"), 0), "signal");
  for (const auto& channel : r.lineup().channels) {
    const std::string what = "monitor " + std::to_string(channel.number);
    check(r.handle("\x50" + std::string(1, static_cast<char>(channel.number)), 0), what);
    // Steps of 7 seconds sample many different progress values and cross several song changes,
    // since both end up in the bytes sent.
    for (double t = 0; t < 3000; t += 7) {
      check(r.tick(t), what);
      check(r.songTime(t), what);
    }
  }
}

}  // namespace
}  // namespace corvane::sim
