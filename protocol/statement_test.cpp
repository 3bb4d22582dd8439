// SPDX-License-Identifier: MIT
#include "protocol/statement.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace corvane::protocol {
namespace {

// Checks the line format both ways: literals, statements and ids are parsed from text, and written
// calls are parsed again and compared with what went in. Most tests run a table of cases through
// one loop, with the failing text shown by a trace or a message. Lines that must be refused are
// listed beside those that must pass, since the readers promise an exception, or nothing, rather
// than a guess.
TEST(StatementLiterals, KeepTheirAutomationTypes) {
  // The integers sit on both sides of the 16-bit limits, where the type changes. The last text
  // holds a zero byte, so its expected value is built with its length, 10; without it the string
  // would end at the zero.
  struct Case {
    const char* text;
    Variant value;
  } cases[] = {
      {"25", Variant(int16_t{25})},
      {"-1", Variant(int16_t{-1})},
      {"32767", Variant(int16_t{32767})},
      {"32768", Variant(int32_t{32768})},
      {"-32769", Variant(int32_t{-32769})},
      {"&H19", Variant(int16_t{25})},
      {"&hFFFF", Variant(int32_t{65535})},
      {"2.5", Variant(2.5)},
      {"-0.25", Variant(-0.25)},
      {"True", Variant(true)},
      {"false", Variant(false)},
      {"Null", Variant::null()},
      {"Empty", Variant()},
      {R"("74 00 01")", Variant("74 00 01")},
      {R"("a \"b\" \\ \x00\xFF")", Variant(std::string("a \"b\" \\ \0\xFF", 10))},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parseLiteral(c.text), c.value)
        << c.text << " gave " << debugString(parseLiteral(c.text));
}

TEST(StatementLiterals, RefuseWhatIsNotALiteral) {
  // These fail at different steps: 99999999999 is read as a 64-bit number and refused by the range
  // check, "1.2.3" stops the real reader at its second dot, and nan and inf are read as reals but
  // are not finite.
  for (const char* bad : {"abc", "&H", "&HZZ", "99999999999", "1.2.3", R"("\x4")", R"("\q")",
                          R"("open)", "nan", "inf"})
    EXPECT_THROW(parseLiteral(bad), std::invalid_argument) << bad;
}

TEST(Statements, ParseCallsWaitsSleepsAndComments) {
  // Leading blanks, an omitted argument, a number kept as text by its quotes and a trailing
  // comment, all in one line.
  Statement call = parseStatement(R"(  ChangeChannelXM 25 _ "3" # tune)");
  EXPECT_EQ(call.kind, Statement::Kind::Call);
  EXPECT_EQ(call.name, "ChangeChannelXM");
  // An ASSERT, since the lines below index args and must not run on a shorter list.
  ASSERT_EQ(call.args.size(), 3u);
  EXPECT_EQ(call.args[0], Variant(int16_t{25}));
  EXPECT_FALSE(call.args[1].has_value());
  EXPECT_EQ(call.args[2], Variant("3"));

  EXPECT_EQ(parseStatement(R"(SendCommand "# not a comment")").args[0], Variant("# not a comment"));

  Statement wait = parseStatement("wait respRAW");
  EXPECT_EQ(wait.kind, Statement::Kind::Wait);
  // Nothing in the line gives a time, so this is the default of wait.
  EXPECT_EQ(wait.milliseconds, 5000);
  EXPECT_EQ(parseStatement("WAIT respRAW 250").milliseconds, 250);
  EXPECT_EQ(parseStatement("sleep 10").kind, Statement::Kind::Sleep);
  EXPECT_EQ(parseStatement("quit").kind, Statement::Kind::Quit);
  Statement hello = parseStatement("Hello 7");
  EXPECT_EQ(hello.kind, Statement::Kind::Hello);
  EXPECT_EQ(hello.version, 7);
  EXPECT_EQ(helloVersion(" hello 1 # first"), 1);
  // "hello" and "hello x" pass the check of the first word and fail in parseStatement; the others
  // are turned away by that check. The quoted one is a single token that still has its quotes, so
  // it is not the word.
  for (const char* other : {"hello", "hello x", "hellos 1", "GetRadioIDXM", "\"hello 1\"", ""})
    EXPECT_EQ(helloVersion(other), std::nullopt) << other;
  // The remote's signal statement, as a client writes it and as it reads back.
  EXPECT_EQ(signalInterval(writeSignalInterval(3000)), 3000);
  // 0 is a valid interval and must not be confused with nullopt.
  EXPECT_EQ(signalInterval("SIGNAL 0 # no more"), 0);
  // 86400001 is one more than the longest interval, 24 * 3600 * 1000 = 86400000; "3s" has a number
  // but does not end with it.
  for (const char* other : {"signal", "signal -1", "signal 3s", "signal 1 2", "signal 86400001",
                            "signals 5", "GetSignalInformationXM", "\"signal 5\"", ""})
    EXPECT_EQ(signalInterval(other), std::nullopt) << other;
  EXPECT_EQ(parseStatement("   # only a comment").kind, Statement::Kind::Nothing);
  EXPECT_EQ(parseStatement("").kind, Statement::Kind::Nothing);

  // "Foo(1)" fails on the parenthesis, which no member name has, and "SendCommand 1x" on its
  // argument: both number readers stop at the x.
  for (const char* bad :
       {"sleep", "sleep -4", "wait", "wait a b c", "quit now", "Foo(1)", "hello", "hello 1 2",
        "hello one", "hello -1", R"(SendCommand "unterminated)", "SendCommand 1x"})
    EXPECT_THROW(parseStatement(bad), std::invalid_argument) << bad;
}

// What a client writes reads back as what it meant: the same member, the same values.
TEST(StatementWriters, EveryCallReadsBackAsWritten) {
  // Each of the 256 byte values once, among them zero, the quote, the backslash and the line
  // break, which would each spoil a line if written as they are.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // What reads back has a column of its own because it can differ from what was written: a 32-bit
  // 7 comes back 16-bit.
  struct Case {
    Variant value;
    const char* literal;  // nullptr: not checked, only read back
    Variant readsBack;
  } cases[] = {
      {Variant(), "Empty", Variant()},
      {Variant::null(), "Null", Variant::null()},
      {Variant(true), "True", Variant(true)},
      {Variant(false), "False", Variant(false)},
      {Variant(int16_t{-25}), "-25", Variant(int16_t{-25})},
      {Variant(int32_t{7}), "7", Variant(int16_t{7})},  // 16-bit where it fits
      {Variant(int32_t{-70000}), "-70000", Variant(int32_t{-70000})},
      {Variant(2.0), "2.0", Variant(2.0)},  // a real stays a real
      {Variant(0.1), "0.1", Variant(0.1)},
      {Variant(1e300), nullptr, Variant(1e300)},
      {Variant(-2.5e-10), nullptr, Variant(-2.5e-10)},
      {Variant("say \"hi\" \\ # not a comment"), R"("say \"hi\" \\ # not a comment")",
       Variant("say \"hi\" \\ # not a comment")},
      {Variant(std::string("\0\n\x7F\xE9", 4)), R"("\x00\x0A\x7F\xE9")",
       Variant(std::string("\0\n\x7F\xE9", 4))},
      {Variant(all), nullptr, Variant(all)},
      {Variant(""), R"("")", Variant("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(debugString(c.value));
    const std::string literal = writeLiteral(c.value);
    if (c.literal) {
      EXPECT_EQ(literal, c.literal);
    }
    EXPECT_EQ(parseLiteral(literal), c.readsBack);
    // The omitted argument after the value shows that the literal ends where it should: a blank or
    // # in a text that leaked out would change the count of arguments.
    const Statement call = parseStatement(writeCall("SendCommand", {c.value, std::nullopt}));
    ASSERT_EQ(call.kind, Statement::Kind::Call);
    EXPECT_EQ(call.name, "SendCommand");
    ASSERT_EQ(call.args.size(), 2u);
    EXPECT_EQ(call.args[0], c.readsBack);
    EXPECT_FALSE(call.args[1].has_value());
  }
  EXPECT_EQ(writeCall("PowerUpXM", {}), "PowerUpXM");
  EXPECT_THROW(writeLiteral(Variant(std::vector<Variant>{Variant(1)})), std::invalid_argument);
  EXPECT_THROW(writeLiteral(Variant(std::numeric_limits<double>::infinity())),
               std::invalid_argument);
  // The empty name has a check of its own; the others each hold a character outside ASCII letters,
  // digits and "_".
  for (const char* bad : {"", "Power Up", "wait#", "Ch\xE9"})
    EXPECT_THROW(writeCall(bad, {}), std::invalid_argument) << bad;
}

// A statement may carry its client's id before it; without one, it reads as it always did.
TEST(StatementIds, ComeBeforeAnyStatementAndAreWrittenAndReadBack) {
  // In the last case the @ stands inside a quoted argument, not at the start of the line, so there
  // is no id.
  struct Case {
    const char* line;
    Statement::Kind kind;
    const char* ref;
  } cases[] = {
      {"@7 ChangeChannelXM 8", Statement::Kind::Call, "7"},
      {"  @tune-1.a:b_2 wait respChannelChanged 100 # why", Statement::Kind::Wait, "tune-1.a:b_2"},
      {"@q quit", Statement::Kind::Quit, "q"},
      {"ChangeChannelXM 8", Statement::Kind::Call, ""},
      {"SendCommand \"@7\"", Statement::Kind::Call, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Statement s = parseStatement(c.line);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.ref, c.ref);
    // statementRef reads the id without parsing the rest and must agree with parseStatement on it.
    EXPECT_EQ(statementRef(c.line), c.ref);
  }
  const Statement call = parseStatement(writeCall("ChangeChannelXM", {Variant(8)}, "17"));
  EXPECT_EQ(call.ref, "17");
  // No time given is nullopt, not 0.
  EXPECT_EQ(call.replyWithinMs, std::nullopt);
  EXPECT_EQ(call.name, "ChangeChannelXM");
  // How long its client waits for the reply comes after the id.
  const std::string within = writeCall("ChangeChannelXM", {Variant(8)}, "17", 2500);
  EXPECT_EQ(within, "@17/2500 ChangeChannelXM 8");
  EXPECT_EQ(parseStatement(within).replyWithinMs, 2500);
  EXPECT_EQ(parseStatement(within).ref, "17");
  EXPECT_EQ(statementRef(within), "17");
  // An id that cannot be one, or that names nothing, is no statement; its id is still told
  // when it is well formed, so that the line's error can name it.
  const std::string tooLong = "@" + std::string(kLongestRef + 1, 'x');
  // Each breaks another rule: no id after "@" or before "/", no number or a negative one after it,
  // 65 characters where 64 are allowed, no statement after the id, or a bad statement after a good
  // id.
  for (const std::string& bad :
       {std::string("@"), std::string("@a/b GetRadioIDXM"), tooLong, std::string("@9"),
        std::string("@9 sleep x"), std::string("@9/ GetRadioIDXM"),
        std::string("@9/-1 GetRadioIDXM"), std::string("@/5 GetRadioIDXM")})
    EXPECT_THROW(parseStatement(bad), std::invalid_argument) << bad;
  EXPECT_EQ(statementRef("@9 sleep x"), "9");
  // A hello is one with an id too: the remote answers it as any hello.
  EXPECT_EQ(helloVersion("@h hello 1"), 1);
  // helloVersion finds its word behind the "@" token, but the empty time makes parseStatement
  // refuse the id.
  EXPECT_EQ(helloVersion("@h/ hello 1"), std::nullopt);
  EXPECT_EQ(statementRef("@a/b GetRadioIDXM"), "");
  // Written out, this id would read back as id "a" before a call of a member "b".
  EXPECT_THROW(writeCall("GetRadioIDXM", {}, "a b"), std::invalid_argument);
}

}  // namespace
}  // namespace corvane::protocol
