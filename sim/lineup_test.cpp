// SPDX-License-Identifier: MIT
#include "lineup.h"

#include <gtest/gtest.h>

#include <sstream>

namespace corvane::sim {
namespace {

// Exercises the line-up reader on text held in memory, the two lookups on what it returns, and the
// shipped file on disk. The in-memory tests go through parse, which names its source test.txt, so
// an expected message such as "test.txt:3: ..." pins both the source and the line. Refusals are
// recognised by the LineupError thrown and a piece of its text. The tests share no state, as each
// builds its own Lineup.
Lineup parse(const std::string& text) {
  std::istringstream in(text);
  return readLineup(in, "test.txt");
}

TEST(ReadLineup, ReadsChannelsWithTheirSongsInChannelOrder) {
  const Lineup l = parse(
      "# comment\n"
      "\n"
      "channel 20 | Jazz Cafe | Jazz\n"
      "song  Carl Trio |Late Set| 200 \n"
      "channel 7 |Hits 7| Pop\r\n"
      "song Ann Arbor | Long Road | 180\n"
      "song Bea | Second Song | 510\n"
      "   # indented comment\n"
      "channel 99 | Premium Live | Comedy | premium\n"
      "song Gus | Set One, Part Two | 1\n");
  // ASSERT ends the test here on a wrong count, as the indexing below would run past the end of a
  // shorter vector.
  ASSERT_EQ(l.channels.size(), 3u);
  // Channel 20 stands first in the text, so 7 at index 0 shows that the reader sorts by number.
  EXPECT_EQ(l.channels[0].number, 7);
  // This record has no blank after the first bar and ends in "\r\n"; the exact matches show that
  // neither upsets a field.
  EXPECT_EQ(l.channels[0].name, "Hits 7");
  EXPECT_EQ(l.channels[0].genre, "Pop");
  EXPECT_FALSE(l.channels[0].premium);
  ASSERT_EQ(l.channels[0].songs.size(), 2u);
  EXPECT_EQ(l.channels[0].songs[1].artist, "Bea");
  EXPECT_EQ(l.channels[0].songs[1].title, "Second Song");
  EXPECT_EQ(l.channels[0].songs[1].seconds, 510);
  EXPECT_EQ(l.channels[1].songs[0].artist, "Carl Trio");
  EXPECT_EQ(l.channels[1].songs[0].title, "Late Set");
  EXPECT_TRUE(l.channels[2].premium);
  EXPECT_EQ(l.channels[2].songs[0].title, "Set One, Part Two");
}

TEST(ReadLineup, RefusesBadInputNamingTheLine) {
  const std::string ok = "channel 1 | A | B\nsong X | Y | 10\n";
  // The message needs to be only a part of the error text: some cases pin the line, others just
  // the reason.
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "test.txt:0: no channels"},
      {"song X | Y | 10\n", "test.txt:1: song before the first channel"},
      {ok + "channel 1 | C | D\nsong X | Y | 10\n", "test.txt:3: channel 1 is listed twice"},
      {ok + "channel 2 | Seventeen chars!! | D\n", "longer than 16"},
      {ok + "channel 2 | C | D\nsong " + std::string(33, 'a') + " | Y | 10\n", "longer than 32"},
      {ok + "channel 256 | C | D\n", "test.txt:3: channel number must be a whole number from 0"},
      {ok + "channel 2x | C | D\n", "'2x'"},
      {ok + "channel 2 | C | D | vip\n", "unknown channel flag 'vip'"},
      {ok + "channel 2 | | D\n", "channel name is empty"},
      {ok + "channel 2 | C\n", "expected: channel"},
      {ok + "song X | Y | 511\n", "test.txt:3: song length must be a whole number from 1 to 510"},
      {ok + "song X | Y | 0\n", "song length"},
      {ok + "song X | Y\n", "expected: song"},
      {ok + "song X | Caf\xE9 | 10\n", "outside plain ASCII"},
      {ok + "station 2 | C | D\n", "test.txt:3: unknown record 'station'"},
      {ok + "channel 2 | C | D\n# nothing\n", "test.txt:3: channel 2 has no songs"},
      {"channel 2 | C | D\n" + ok, "test.txt:1: channel 2 has no songs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parse(c.text);
      // Reached only when parse returned without throwing; the failure is not fatal, so the
      // remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const LineupError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(Lineup, FindsChannelsAndStepsToTheNextOneWrapping) {
  const Lineup l = parse(
      "channel 7 | A | G\nsong X | Y | 10\n"
      "channel 20 | B | G\nsong X | Y | 10\n"
      "channel 99 | C | G | premium\nsong X | Y | 10\n");
  EXPECT_EQ(l.find(20)->name, "B");
  EXPECT_EQ(l.find(8), nullptr);
  struct Case {
    int from;
    // The starting number need not be carried: 8 steps to 20, while 99 and 255 wrap to 7.
    int next;
  } cases[] = {{0, 7}, {7, 20}, {8, 20}, {20, 99}, {99, 7}, {255, 7}};
  for (const auto& c : cases) EXPECT_EQ(l.nextAfter(c.from)->number, c.next) << c.from;
}

TEST(LoadLineup, ShippedLineupIsValidAndHasAPremiumChannel) {
  const Lineup l = loadLineup(CORVANE_SIM_LINEUP);
  EXPECT_GE(l.channels.size(), 5u);
  bool premium = false;
  for (const auto& c : l.channels) premium = premium || c.premium;
  EXPECT_TRUE(premium);
  // A path that cannot be opened raises the same type as bad content, so a caller has one error to
  // catch.
  EXPECT_THROW(loadLineup("/nonexistent/lineup.txt"), LineupError);
}

}  // namespace
}  // namespace corvane::sim
