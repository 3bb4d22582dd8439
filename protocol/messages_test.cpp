// SPDX-License-Identifier: MIT
#include "protocol/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::protocol {
namespace {

// Pins the wire format down as exact text and checks what the readers make of it. Values go
// through valueJson and readValue, whole messages through line and readMessage, and both are held
// against JSON written by hand, so a mistake shared by writer and reader still shows. Lines to be
// refused must throw Malformed with a telling fragment in its text. The helper here gives the
// bytes 0 to 255 once each, in order, for the byte-exact round trips. The tests share no state, so
// their order does not matter.
std::string allBytes() {
  std::string all;
  // The counter is an int because an 8-bit one cannot reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  return all;
}

TEST(ProtocolValues, EveryByteValueIsOneCharacterOfTheSameCodeAndComesBack) {
  const std::string all = allBytes();
  // Dumping and parsing, rather than handing the Json object over, puts the text through the
  // library's UTF-8 checks: dump throws by default on a string that is not valid UTF-8, as the raw
  // upper bytes would be.
  const Json round = Json::parse(valueJson(Variant(all)).dump());
  const std::string utf8 = round["v"].get<std::string>();
  // Two bytes of UTF-8 for each of the upper half, one for the lower.
  EXPECT_EQ(utf8.size(), 128u + 2 * 128u);
  // Byte 0xE9 has 128 one-byte characters before it, then 0x69 = 105 two-byte ones (0x80 to 0xE8),
  // so it starts at 128 + 210 = 338.
  EXPECT_EQ(utf8.substr(128 * 1 + 2 * 0x69, 2), "\xC3\xA9");  // é
  EXPECT_EQ(bytesOfText(utf8), all);
  EXPECT_EQ(readValue(round), Variant(all));
}

TEST(ProtocolValues, EachTypeIsWrittenAsItIsAndReadBackTheSame) {
  // The C++ type given to Variant picks the tag: int16_t gives "i2", int32_t gives "i4". The array
  // case also shows that elements carry tags of their own.
  struct Case {
    Variant value;
    const char* json;
  } cases[] = {
      {Variant(), R"({"t":"empty","v":null})"},
      {Variant::null(), R"({"t":"null","v":null})"},
      {Variant(int16_t{-2}), R"({"t":"i2","v":-2})"},
      {Variant(int32_t{70000}), R"({"t":"i4","v":70000})"},
      {Variant(2.5), R"({"t":"r8","v":2.5})"},
      {Variant(true), R"({"t":"bool","v":true})"},
      {Variant("5A"), R"({"t":"str","v":"5A"})"},
      {Variant(std::vector<Variant>{Variant("5A"), Variant("")}),
       R"({"t":"array","v":[{"t":"str","v":"5A"},{"t":"str","v":""}]})"},
  };
  for (const Case& c : cases) {
    // Compared as text, so key order and number form count; ordered_json keeps keys as inserted,
    // which puts "t" before "v".
    EXPECT_EQ(valueJson(c.value).dump(), c.json);
    // Reads the literal, not the writer's output, so each direction is tested by itself.
    EXPECT_EQ(readValue(Json::parse(c.json)), c.value) << c.json;
  }
}

// Every message as it goes on the wire, and read back into what was written.
TEST(ProtocolMessages, EachIsOneLineThatItsReaderTakesBackWhole) {
  // One state with every optional part set, and below it one with none.
  State playing;
  playing.connection = "Open";
  playing.powered = true;
  playing.channel = 25;
  playing.name = "Deep Tracks";
  playing.genre = "Rock";
  // State texts are already UTF-8 and go out unchanged, whereas the event value "\xE9" in the
  // table is one receiver byte that becomes the same é on the wire.
  playing.artist = "Caf\xC3\xA9 Band";
  playing.title = "Song";
  playing.muted = true;
  playing.song = SongTimes{"10:00:00", "10:03:30", 210, 42};
  // The percentages are doubles, so 80 and 0 are written as 80.0 and 0.0.
  playing.signal = SignalSnapshot{"Excellent", "Connected", 90.5, 80, 0};
  State closed;
  // The unset channel, song and signal must appear as null. Other messages leave an unset part out
  // altogether, such as "answers", "ref" or "retryAfter".
  closed.connection = "Closed";

  // The table has at least one case for each alternative of Message; a new alternative needs its
  // line here too.
  struct Case {
    Message message;
    const char* line;
  } cases[] = {
      {Event{"respChannelChanged",
             7,
             {{"ChannelNumber", Variant(int16_t{25})}, {"Name", Variant(std::string("\xE9"))}},
             {},
             false},
       R"({"event":"respChannelChanged","id":7,"params":{"ChannelNumber":{"t":"i2","v":25},)"
       R"("Name":{"t":"str","v":"é"}}})"},
      {Event{"respPoweredOn", 1, {}, {}, false}, R"({"event":"respPoweredOn","id":1,"params":{}})"},
      // The asker's copies of a reply, and what answers its statements, name its ids.
      {Event{"respPoweredOff", 3, {}, "p-1", false},
       R"({"event":"respPoweredOff","id":3,"params":{},"answers":"p-1"})"},
      {Event{"respPoweredOff", 3, {}, "7", true},
       R"({"event":"respPoweredOff","id":3,"params":{},"answers":"7","tentative":true})"},
      {CallOutcome{"getCurrentArtist", Variant(""), std::nullopt, {}},
       R"({"call":"getCurrentArtist","result":{"t":"str","v":""}})"},
      {CallOutcome{"getCurrentArtist", Variant(""), std::nullopt, "a:2"},
       R"({"call":"getCurrentArtist","result":{"t":"str","v":""},"ref":"a:2"})"},
      {CallOutcome{"SendRawCommand", std::nullopt, CallError{8012, "the port is closed"}, {}},
       R"({"call":"SendRawCommand","error":{"number":8012,"description":"the port is closed"}})"},
      {CallOutcome{"", std::nullopt, CallError{429, "cannot load"}, {}},
       R"({"error":{"number":429,"description":"cannot load"}})"},
      {LineError{3, code::kStatement, "not a member name: M\xE9", {}},
       R"({"error":{"line":3,"code":"statement","description":"not a member name: Mé"}})"},
      {LineError{4, code::kStatement, "usage: sleep MS", "9"},
       R"({"error":{"line":4,"code":"statement","description":"usage: sleep MS"},"ref":"9"})"},
      {Refusal{code::kLimit, "message size", "too large", std::nullopt},
       R"({"error":{"code":"limit","limit":"message size","description":"too large"}})"},
      {Refusal{code::kBanned, "", "too many bad tokens", 30},
       R"({"error":{"code":"banned","description":"too many bad tokens","retryAfter":30}})"},
      {Token{Token::Word::Required}, R"({"token":"required"})"},
      {Token{Token::Word::Accepted}, R"({"token":"accepted"})"},
      {Hello{kVersion, {true, false}},
       R"({"hello":{"protocol":1,"allows":{"lifecycle":true,"raw":false}}})"},
      {playing,
       R"({"state":{"connection":"Open","powered":true,"channel":25,"name":"Deep Tracks",)"
       R"("genre":"Rock","artist":"Café Band","title":"Song","muted":true,"song":{"start":)"
       R"("10:00:00","end":"10:03:30","lengthSeconds":210,"elapsedSeconds":42},"signal":)"
       R"({"signal":"Excellent","antenna":"Connected","satellite1Percent":90.5,)"
       R"("satellite2Percent":80.0,"terrestrialPercent":0.0}}})"},
      {Lineup{{{8, "Backroad Country", "Country", "Wade Hollister", "Gravel and Gold"},
               {12, "Caf\xC3\xA9 Pop", "Pop", "", ""}}},
       R"({"lineup":{"channels":[{"number":8,"name":"Backroad Country","genre":"Country",)"
       R"("artist":"Wade Hollister","title":"Gravel and Gold"},{"number":12,"name":"Café Pop",)"
       R"("genre":"Pop","artist":"","title":""}]}})"},
      {Lineup{}, R"({"lineup":{"channels":[]}})"},
      {closed,
       R"({"state":{"connection":"Closed","powered":false,"channel":null,"name":"","genre":"",)"
       R"("artist":"","title":"","muted":false,"song":null,"signal":null}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(line(c.message), c.line);
    // The line end is added because readMessage accepts one, while line writes none.
    const Message back = readMessage(std::string(c.line) + "\r\n");
    // Call outcomes, line errors and refusals can all arrive under the key "error", so the reader
    // has to tell them apart by what is inside; the index shows which one it chose.
    ASSERT_EQ(back.index(), c.message.index());
    // Message has no equality to compare with, so what was read is written again: a field lost in
    // reading would be missing from this text.
    EXPECT_EQ(line(back), c.line);
  }
}

TEST(ProtocolMessages, TheReadersGiveTheBytesAndNumbersThatWereWritten) {
  // std::get throws if the line was read as another kind, which fails the test.
  const Event e =
      std::get<Event>(readMessage(line(Event{"E", 3, {{"A", Variant(allBytes())}}, {}, false})));
  ASSERT_EQ(e.params.size(), 1u);
  EXPECT_EQ(e.params[0].first, "A");
  EXPECT_EQ(e.params[0].second, Variant(allBytes()));
  // The description is byte text: 0xFF travels as a two-byte character and must come back as one
  // byte.
  const LineError l =
      std::get<LineError>(readMessage(line(LineError{9, code::kTimeout, "\xFF", {}})));
  EXPECT_EQ(l.line, 9);
  EXPECT_EQ(l.code, "timeout");
  EXPECT_EQ(l.description, "\xFF");
  const Refusal r = std::get<Refusal>(readMessage(line(Refusal{code::kBanned, "", "wait", 12})));
  EXPECT_EQ(r.code, "banned");
  // Equal only if the optional holds a value, so a dropped "retryAfter" fails as well.
  EXPECT_EQ(r.retryAfterSeconds, 12);
  // This hello lacks "allows" and still reads, because its version is not ours; with version 1 the
  // same gap is refused, as the next test shows.
  const Hello h = std::get<Hello>(readMessage(R"({"hello":{"protocol":7,"more":[1]}})"));
  EXPECT_EQ(h.protocol, 7);  // another version's hello is read for its version alone
}

// A hostile or broken peer: each line is refused in words, never taken for something else.
TEST(ProtocolMessages, WhatIsNotAMessageIsRefusedWithWhy) {
  // The line is a std::string because the last two cases are built at run time: 40 nested arrays
  // against a limit of 16, and a text of kLongestLine characters plus 12 around it.
  struct Case {
    std::string line;
    // A fragment of the expected description, so that a line refused for some other reason does
    // not pass.
    const char* why;
  } cases[] = {
      {R"({"event":"E","id":1,"params":{)", "not JSON"},
      {"", "not JSON"},
      {"[1,2]", "not a JSON object"},
      {R"({"weather":"fine"})", "unknown kind"},
      {R"({"event":"E","id":1})", "no \"params\""},
      {R"({"event":"E","id":"1","params":{}})", "not a whole number"},
      {R"({"event":"E","id":1,"params":{"A":{"t":"i2","v":40000}}})", "out of range"},
      {R"({"event":"E","id":1,"params":{"A":{"t":"i4","v":18446744073709551615}}})",
       "out of range"},
      {R"({"event":"E","id":1,"params":{"A":{"t":"str","v":"\u20ac"}}})", "past U+00FF"},
      {R"({"event":"E","id":1,"params":{"A":{"t":"blob","v":1}}})", "unknown value type"},
      {R"({"event":"E","id":1,"params":{"A":{"t":"null","v":1}}})", "not null"},
      {R"({"event":"E","id":1,"params":{"A":{"t":"array","v":{}}}})", "not an array"},
      {R"({"call":"X"})", "no \"result\""},
      {R"({"error":"bad"})", "not an object"},
      {R"({"error":{"line":-1,"code":"x","description":"d"}})", "out of range"},
      {R"({"error":{"description":"no code"}})", "no \"code\""},
      {R"({"token":"maybe"})", "unknown token word"},
      {R"({"hello":{"protocol":1}})", "no \"allows\""},
      {R"({"state":{"connection":"Open","powered":true}})", "no \"channel\""},
      {R"({"state":{"connection":"Open","powered":1,"channel":null}})", "not true or false"},
      {R"({"lineup":{"channels":{}}})", "not a list"},
      {R"({"lineup":{"channels":[{"number":256,"name":"","genre":"","artist":"","title":""}]}})",
       "out of range"},
      {R"({"lineup":{"channels":[{"number":8,"name":"N","genre":"G","artist":"A"}]}})",
       "no \"title\""},
      {std::string(40, '[') + std::string(40, ']'), "nested deeper"},
      {"{\"event\":\"" + std::string(kLongestLine, 'x') + "\"}", "longer than"},
  };
  for (const Case& c : cases) {
    // Cut to 80 characters, or a failure would print the case of over a megabyte in full.
    SCOPED_TRACE(c.line.substr(0, 80));
    try {
      (void)readMessage(c.line);
      // Reached only when nothing was thrown; it does not stop the loop, so the remaining cases
      // still run.
      ADD_FAILURE() << "read as a message";
    } catch (const Malformed& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
}

TEST(ProtocolVersion, AnotherVersionIsToldInWords) {
  EXPECT_FALSE(versionMismatch(kVersion, "this remote", "the client"));
  // The words expected below spell out versions 1 and 2, so raising kVersion means changing them
  // too.
  const auto words = versionMismatch(kVersion + 1, "this remote", "the client");
  // Stops here when there are no words, since the next check dereferences the optional.
  ASSERT_TRUE(words);
  EXPECT_EQ(*words,
            "this remote speaks protocol version 1, the client version 2: use programs of one "
            "release on both sides");
}

}  // namespace
}  // namespace corvane::protocol
