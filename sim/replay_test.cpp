// SPDX-License-Identifier: MIT
#include "replay.h"

#include <gtest/gtest.h>

#include <sstream>

#include "bytes_testing.h"
#include "frame.h"

namespace corvane::sim {
namespace {

using test::bytes;

ReplayScript scriptOf(const std::string& body) {
  std::istringstream in(std::string(capture::kHeaderLine) + "\n" + body);
  return ReplayScript(capture::readCapture(in, "test.cap"));
}

// A receiver greeting on its port, then answering power-up (in two reads), radio ID and an
// unframed compatibility string; a second device in the same capture.
const std::string kSession =
    "open 1.0 1 settings=9600,N,8,1 device=/dev/ttyUSB0\n"
    "open 1.1 2 settings=9600,N,8,1 device=/dev/ttyUSB1\n"
    "rx 1.2 1 5A A5 00 01 E0 ED ED\n"
    "tx 1.3 2 5A A5 00 01 31 ED ED\n"
    "rx 1.4 2 5A A5 00 02 B1 99 ED ED\n"
    "tx 2.0 1 03 74 00 01\n"
    "tx 2.5 1 5A A5 00 01 00 ED ED\n"
    "rx 2.6 1 5A A5 00 02 80\n"
    "rx 2.75 1 01 ED ED\n"
    "tx 3.0 1 5A A5 00 01 31 ED ED\n"
    "rx 3.5 1 5A A5 00 02 B1 01 ED ED\n"
    "close 4.0 1\n";

// A host polling the signal before and after a channel change: the same command twice, with
// different answers.
const std::string kPolled =
    "open 1.0 1 settings=9600,N,8,1 device=/dev/ttyUSB0\n"
    "tx 2.0 1 5A A5 00 01 00 ED ED\n"
    "rx 2.1 1 5A A5 00 02 80 01 ED ED\n"
    "tx 3.0 1 5A A5 00 01 43 ED ED\n"
    "rx 3.1 1 5A A5 00 02 C3 01 ED ED\n"
    "tx 4.0 1 5A A5 00 02 10 07 ED ED\n"
    "rx 4.1 1 5A A5 00 02 90 07 ED ED\n"
    "tx 5.0 1 5A A5 00 01 43 ED ED\n"
    "rx 5.1 1 5A A5 00 02 C3 03 ED ED\n";

// What the answers say, one word each: the matched command's line, or the unseen bytes.
std::vector<std::string> said(const std::vector<ReplayScript::Answer>& answers) {
  std::vector<std::string> out;
  for (const auto& a : answers)
    out.push_back(a.matched ? "line " + std::to_string(a.matched->line)
                            : "unseen " + toHex(a.unseen));
  return out;
}

using Said = std::vector<std::string>;

TEST(ReplayScript, GathersWhatFollowsEachWriteOfTheFirstPort) {
  ReplayScript s = scriptOf(kSession);
  EXPECT_EQ(s.device(), "/dev/ttyUSB0");
  EXPECT_EQ(s.devicesLeftOut(), 1u);
  ASSERT_EQ(s.greeting(0).size(), 1u);
  EXPECT_NEAR(s.greeting(0)[0].delay, 0.2, 1e-9);
  EXPECT_TRUE(s.greeting(1).empty());

  const auto& e = s.exchanges();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_TRUE(e[0].reply.empty());  // the compatibility string is not answered
  ASSERT_EQ(e[1].reply.size(), 2u);
  EXPECT_EQ(toHex(e[1].reply[0].bytes), "5A A5 00 02 80");
  EXPECT_NEAR(e[1].reply[0].delay, 0.1, 1e-9);
  EXPECT_NEAR(e[1].reply[1].delay, 0.25, 1e-9);
  EXPECT_EQ(toHex(e[2].reply[0].bytes), "5A A5 00 02 B1 01 ED ED");
}

TEST(ReplayScript, MatchesCommandsHoweverTheyArriveAndReportsTheUnknown) {
  const std::string compat = bytes("03 74 00 01");
  const std::string powerUp = encodeFrame(bytes("00"));
  const std::string radioId = encodeFrame(bytes("31"));
  const std::string signal = encodeFrame(bytes("43"));
  const std::string tune = encodeFrame(bytes("10 07"));
  struct Case {
    const char* what;
    std::vector<std::string> pieces;  // as the host's writes arrive
    Said expected;
    const std::string* session = &kSession;
  } cases[] = {
      {"in order, all at once", {compat + powerUp + radioId}, {"line 7", "line 8", "line 11"}},
      {"out of order", {radioId, powerUp}, {"line 11", "line 8"}},
      {"a command in pieces", {powerUp.substr(0, 3), powerUp.substr(3)}, {"line 8"}},
      {"a repeat is answered again", {radioId, radioId}, {"line 11", "line 11"}},
      {"an unknown frame, exactly",
       {encodeFrame(bytes("43")) + radioId},
       {"unseen 5A A5 00 01 43 ED ED", "line 11"}},
      {"unknown bytes up to the next header",
       {bytes("01 02 03") + radioId},
       {"unseen 01 02 03", "line 11"}},
      {"a known command with more behind it", {radioId + bytes("77")}, {"line 11", "unseen 77"}},
      // The sequence goes on from the last command answered, not from the capture's start.
      {"a repeated command after a skipped one",
       {powerUp, tune, signal},
       {"line 3", "line 7", "line 9"},
       &kPolled},
      {"a repeated command in order",
       {powerUp, signal, tune, signal},
       {"line 3", "line 5", "line 7", "line 9"},
       &kPolled},
      {"a repeated command asked once more than recorded",
       {signal, signal, signal},
       {"line 5", "line 9", "line 9"},
       &kPolled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplayScript s = scriptOf(*c.session);
    Said got;
    for (const auto& piece : c.pieces)
      for (auto& word : said(s.feed(piece))) got.push_back(word);
    EXPECT_EQ(got, c.expected);
    EXPECT_FALSE(s.holding());
  }
}

TEST(ReplayScript, HoldsTheStartOfACommandUntilTheHostGoesQuiet) {
  ReplayScript s = scriptOf(kSession);
  // The start of a recorded frame, and of an unknown one whose length says more is coming.
  EXPECT_TRUE(s.feed(bytes("5A A5 00")).empty());
  EXPECT_TRUE(s.holding());
  EXPECT_EQ(said(s.giveUp()), Said{"unseen 5A A5 00"});
  EXPECT_TRUE(s.feed(bytes("5A A5 00 03 43")).empty());
  EXPECT_EQ(said(s.feed(bytes("00 01 ED ED"))), Said{"unseen 5A A5 00 03 43 00 01 ED ED"});
  EXPECT_TRUE(s.feed(bytes("03 74")).empty());
  s.reset();  // a new opener
  EXPECT_FALSE(s.holding());
  EXPECT_TRUE(s.giveUp().empty());
}

}  // namespace
}  // namespace corvane::sim
