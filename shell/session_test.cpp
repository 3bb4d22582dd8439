// SPDX-License-Identifier: MIT
#include "shell/session.h"

#include <gtest/gtest.h>

#include <sstream>

#include "control/xmcontrol_internal.h"
#include "protocol/statement.h"
#include "tests/support/locales.h"
#include "time/clock.h"

namespace corvane::shell {
namespace {

// Runs a Session in-process against a real XMControl, collects its output in a string and parses
// that back line by line, so a line that is not valid JSON throws. The fixture's loop passes no
// time: it asks the condition once and returns the answer. A wait therefore succeeds only for an
// event already raised, and a timeout is reported at once whatever its milliseconds say.
std::vector<Json> lines(const std::string& text) {
  std::vector<Json> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
  return out;
}

// The order of the members matters: the session is built last and destroyed first, while the
// control it unadvises and the stream it writes to still exist.
struct ShellFixture : ::testing::Test {
  XMControl control;
  std::ostringstream out;
  Session session{control, out, [](int64_t, const std::function<bool()>& done) { return done(); }};
};

TEST_F(ShellFixture, CallsPrintTheirResultWithItsType) {
  ScopedClock clock("10:00:00");
  session.runLine(1, "getcurrentartist");
  session.runLine(2, "getCurrentChannelNumber");
  // With an argument this is a property put, whose result is empty; the same name without one on
  // the next line reads the value back as false.
  session.runLine(3, "ShowSplash False");
  session.runLine(4, "ShowSplash");
  auto j = lines(out.str());
  ASSERT_EQ(j.size(), 4u);
  EXPECT_EQ(j[0].dump(), R"({"call":"getCurrentArtist","result":{"t":"str","v":""}})");
  EXPECT_EQ(j[1]["result"].dump(), R"({"t":"i2","v":0})");
  EXPECT_EQ(j[2]["result"]["t"], "empty");
  EXPECT_EQ(j[3]["result"].dump(), R"({"t":"bool","v":false})");
}

TEST_F(ShellFixture, BadInputIsOneErrorObjectAndTheSessionGoesOn) {
  EXPECT_TRUE(session.runLine(7, "NoSuchMember 1"));
  EXPECT_TRUE(session.runLine(8, "getCurrentArtist 1 2"));
  EXPECT_TRUE(session.runLine(9, "SendCommand \"open"));
  EXPECT_TRUE(session.runLine(10, "wait noSuchEvent 10"));
  EXPECT_TRUE(session.runLine(11, "wait respRAW 10"));
  EXPECT_TRUE(session.runLine(12, "hello 2"));
  EXPECT_FALSE(session.runLine(13, "quit"));
  auto j = lines(out.str());
  ASSERT_EQ(j.size(), 6u);
  EXPECT_EQ(j[0]["call"], "NoSuchMember");
  EXPECT_EQ(j[0]["error"]["number"], 438);
  EXPECT_EQ(j[1]["call"], "getCurrentArtist");
  EXPECT_EQ(j[1]["error"]["number"], 450);
  // Each line error has a code for programs beside its words for people.
  EXPECT_EQ(j[2]["error"]["line"], 9);
  EXPECT_EQ(j[2]["error"]["code"], "statement");
  EXPECT_EQ(j[3]["error"]["line"], 10);
  EXPECT_EQ(j[3]["error"]["code"], "event");
  EXPECT_EQ(j[4]["error"]["code"], "timeout");
  EXPECT_NE(j[4]["error"]["description"].get<std::string>().find("respRAW"), std::string::npos);
  EXPECT_EQ(j[5]["error"]["line"], 12);
  EXPECT_EQ(j[5]["error"]["code"], "version");
  EXPECT_NE(j[5]["error"]["description"].get<std::string>().find("version 2"), std::string::npos);
}

// What comes back about a statement with an id names it; the next statement, without one, is
// as it always was.
TEST_F(ShellFixture, AStatementsIdIsNamedByItsOutcomeOrItsLineError) {
  session.runLine(1, "@a1 getCurrentArtist");
  session.runLine(2, "@a2 NoSuchMember");
  session.runLine(3, "@a3 sleep x");
  session.runLine(4, "@ getCurrentArtist");
  session.runLine(5, "getCurrentArtist");
  auto j = lines(out.str());
  ASSERT_EQ(j.size(), 5u);
  EXPECT_EQ(j[0].dump(), R"({"call":"getCurrentArtist","result":{"t":"str","v":""},"ref":"a1"})");
  EXPECT_EQ(j[1]["error"]["number"], 438);
  EXPECT_EQ(j[1]["ref"], "a2");
  EXPECT_EQ(j[2]["error"]["code"], "statement");
  EXPECT_EQ(j[2]["ref"], "a3");
  EXPECT_EQ(j[3]["error"]["code"], "statement");
  EXPECT_FALSE(j[3].contains("ref"));
  EXPECT_EQ(j[4].dump(), R"({"call":"getCurrentArtist","result":{"t":"str","v":""}})");
}

TEST_F(ShellFixture, AHelloOfItsVersionIsAnsweredWithWhatItAllows) {
  session.runLine(1, "hello 1");
  EXPECT_EQ(out.str(),
            "{\"hello\":{\"protocol\":1,\"allows\":{\"lifecycle\":true,\"raw\":true}}}\n");
}

TEST_F(ShellFixture, EventsListTheirParametersInOrderAndTextsAsLatin1) {
  gXMControl = &control;
  Variant number(int32_t{6}), description(std::string("bad \xE9", 5)), source("Convert");
  internals(control).RaiseControlError(number, description, source);
  // Cleared while the fixture's control still exists, so that no later test finds a pointer to a
  // destroyed one.
  gXMControl = nullptr;
  auto j = lines(out.str());
  ASSERT_EQ(j.size(), 1u);
  // Comparing the whole text also fixes the order of the keys, which an ordinary sorted JSON
  // object would lose.
  EXPECT_EQ(j[0].dump(),
            "{\"event\":\"ControlError\",\"id\":26,\"params\":{\"Number\":{\"t\":\"i4\",\"v\":6},"
            "\"Description\":{\"t\":\"str\",\"v\":\"bad \xC3\xA9\"},\"Source\":{\"t\":\"str\","
            "\"v\":\"Convert\"}}}");
}

// Bytes of 0x80 and above wherever a script can put them: in a member name, an event name, an
// unescaped text, an escaped one. Every line out must be valid JSON (UTF-8), under any locale.
TEST_F(ShellFixture, BytesAboveAsciiGiveValidJsonUnderTheCAndLatin1Locales) {
  for (const char* locale : {"C", testing::kLatin1Locale}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(testing::switchLocale(locale, CORVANE_LATIN1_LOCPATH))
        << "locale " << locale << " is not available";
    // The session and its stream serve both locales, so the first round's lines are removed before
    // the second.
    out.str("");
    session.runLine(1, "M\xE9mber 1");
    session.runLine(2, "getCurrentArtist\xFF");
    session.runLine(3, "wait resp\xC9vent 10");
    session.runLine(4, "SendRawCommand \"\\xE9\xFF\"");  // one escaped byte, one raw
    session.runLine(5, "\xC3\xA9 \"\xC3");
    auto j = lines(out.str());  // throws on a line that is not valid JSON
    // Five statements give six objects, since SendRawCommand prints its Sending event and then its
    // error.
    ASSERT_EQ(j.size(), 6u);
    // The parser takes ASCII letters and digits only, whatever the locale calls a letter.
    EXPECT_EQ(j[0]["error"]["line"], 1);
    EXPECT_EQ(j[0]["error"]["description"], "not a member name: M\xC3\xA9mber");
    EXPECT_EQ(j[1]["error"]["line"], 2);
    EXPECT_EQ(j[2]["error"]["description"], "no such event: resp\xC3\x89vent");
    EXPECT_EQ(j[3]["event"], "Sending");
    EXPECT_EQ(j[3]["params"]["StringVal"]["v"], "\xC3\xA9\xC3\xBF");
    EXPECT_EQ(j[4]["call"], "SendRawCommand");
    EXPECT_EQ(j[4]["error"]["number"], 8012);  // the port is closed
    EXPECT_EQ(j[5]["error"]["line"], 5);
  }
  // The locale belongs to the whole process and would otherwise carry over into the tests that
  // follow.
  ASSERT_TRUE(testing::switchLocale("C", ""));
}

}  // namespace
}  // namespace corvane::shell
