// SPDX-License-Identifier: MIT
#include "convert/hexascint.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "tests/support/live_control.h"

namespace corvane {
namespace {

using namespace modHexAscInt;
using testing::LiveControlTest;

using TextRoutine = Variant (*)(const Variant&);

// Checks the modHexAscInt routines directly, without going through Convert. Text routines share
// one signature, so table rows carry the function itself, and the fixture's check compares both
// its result and its reports on the live control. Later tests cover the size limits, the integer
// routines, a round trip from bytes to hex and back, and the one-character shortcut of
// Message2Hex. The last test runs without the fixture, where no live instance is there to take a
// report.
struct TextCase {
  const char* routine;
  TextRoutine fn;
  Variant input;
  Variant expected;
  int reports;
};

// Builds the text from codes because a string literal passed as a C string would end at its first
// zero byte. Codes above 127 keep their bit pattern in the char.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

const Variant kRefused(int16_t{-1});

class HexAscIntTest : public LiveControlTest {
 protected:
  // The recorder is cleared for each row, so the counts stand for this call alone.
  void check(const TextCase& c) {
    rec.clear();
    Variant result = c.fn(c.input);
    EXPECT_EQ(result, c.expected) << c.routine << "(" << debugString(c.input) << ")";
    // The routine name serves as label and as expected source text, repeated once per report:
    // three reports from Hex2Str expect that name three times.
    std::vector<std::string> expectedSources(c.reports, c.routine);
    EXPECT_EQ(reportSources(), expectedSources) << c.routine << "(" << debugString(c.input) << ")";
  }
};

// Empty pieces are skipped, so extra spaces between pieces change nothing. Hex2Str trims after
// decoding: "20 41 20" loses its outer spaces, "41 20 42" keeps the inner one. The integer 41 is
// first read as the text "41" and then as hex, giving "A".
TEST_F(HexAscIntTest, HexTextReadsPiecesOfAnyLengthAndCase) {
  const TextCase cases[] = {
      {"Hex2Str", Hex2Str, "", "", 0},
      {"Hex2Str", Hex2Str, "48 65 6C 6C 6F", "Hello", 0},
      {"Hex2Str", Hex2Str, "41 00 42", "A.B", 0},
      {"Hex2Str", Hex2Str, "20 41 20", "A", 0},
      {"Hex2Str", Hex2Str, "41 20 42", "A B", 0},
      {"Hex2Str", Hex2Str, "  41   42 ", "AB", 0},
      {"Hex2Str", Hex2Str, "4a", "J", 0},
      {"Hex2Str", Hex2Str, "4A", "J", 0},
      {"Hex2Str", Hex2Str, "041", "A", 0},
      {"Hex2Str", Hex2Str, "7", "\x07", 0},
      {"Hex2Str", Hex2Str, "ff", "\xFF", 0},
      {"Hex2Str", Hex2Str, Variant(int16_t{41}), "A", 0},
      {"Hex2Str", Hex2Str, Variant(), "", 0},
      {"Hex2Int", Hex2Int, "", "", 0},
      {"Hex2Int", Hex2Int, "5A A5 00 0A", "90 165 0 10", 0},
      {"Hex2Int", Hex2Int, "  41   42 ", "65 66", 0},
      {"Hex2Int", Hex2Int, "41 00 42", "65 0 66", 0},
      {"Hex2Int", Hex2Int, "ff 0FF", "255 255", 0},
  };
  for (const auto& c : cases) check(c);
}

// Reading goes on after a bad piece. Hex2Str puts a dot in its place, so later characters keep
// their positions; Hex2Int leaves it out along with its separator. Prefixes and signs are not hex
// digits, so "0x41 -1 +1" makes three bad pieces and three reports.
TEST_F(HexAscIntTest, BadPiecesAreReportedOneByOne) {
  const TextCase cases[] = {
      {"Hex2Str", Hex2Str, "41 ZZ 42", "A.B", 1},
      {"Hex2Str", Hex2Str, "41 1FF 42", "A.B", 1},
      {"Hex2Str", Hex2Str, "41 G1 42", "A.B", 1},
      {"Hex2Str", Hex2Str, "0x41 -1 +1", "...", 3},
      {"Hex2Str", Hex2Str, "ZZ 41", ".A", 1},
      // A good number for each good piece, in order, single-spaced; nothing for a bad one.
      {"Hex2Int", Hex2Int, "41 ZZ 42", "65 66", 1},
      {"Hex2Int", Hex2Int, "ZZ 41", "65", 1},
      {"Hex2Int", Hex2Int, "41 100", "65", 1},
      {"Hex2Int", Hex2Int, "ZZ", "", 1},
  };
  for (const auto& c : cases) check(c);
}

// A number is converted through its decimal text: 65 becomes the characters 6 and 5, hence "36
// 35". Message2String turns zero bytes into dots and trims the outer spaces. Message2Int writes no
// separators, so the bytes 1 and 2 give "12", the same text a single byte 12 would give.
TEST_F(HexAscIntTest, TextRoutines) {
  const TextCase cases[] = {
      {"Message2Hex", Message2Hex, "", "", 0},
      {"Message2Hex", Message2Hex, bytes({0x5A, 0xA5, 0x00, 0x0A}), "5A A5 00 0A", 0},
      {"Message2Hex", Message2Hex, bytes({5, 255, 32}), "05 FF 20", 0},
      {"Message2Hex", Message2Hex, Variant(int16_t{65}), "36 35", 0},
      {"Message2String", Message2String, bytes({' ', 'A', 0, 'B', ' '}), "A.B", 0},
      {"Message2String", Message2String, bytes({1, 0, 0}), "\x01..", 0},
      {"Message2String", Message2String, "   ", "", 0},
      {"Message2Int", Message2Int, "AB", "6566", 0},
      {"Message2Int", Message2Int, bytes({1, 2}), "12", 0},
      {"Message2Int", Message2Int, bytes({0, 255}), "0255", 0},
  };
  for (const auto& c : cases) check(c);
}

// Null and an array have no text form. The failure arises while the argument is read, before any
// output, so the whole call gives -1 with one report.
TEST_F(HexAscIntTest, ArgumentWithoutTextIsRefused) {
  const Variant noText[] = {Variant::null(), Variant(std::vector<Variant>{Variant("41")})};
  const std::pair<const char*, TextRoutine> routines[] = {{"Hex2Str", Hex2Str},
                                                          {"Hex2Int", Hex2Int},
                                                          {"Message2Hex", Message2Hex},
                                                          {"Message2String", Message2String},
                                                          {"Message2Int", Message2Int}};
  for (const auto& [name, fn] : routines)
    for (const Variant& v : noText) check({name, fn, v, kRefused, 1});
}

// Text routines accept 32767 characters, hex routines 32768 pieces. Pieces are counted as spaces
// plus one, so 32767 spaces are just within the limit and 32768 are over it, although neither text
// holds a byte.
TEST_F(HexAscIntTest, LimitsOfCharactersAndPieces) {
  const std::string longest(32767, 'A');
  const std::string tooLong(32768, 'A');
  // The first piece is already there, so the loop adds 32767 more.
  std::string mostPieces = "41";
  for (int i = 1; i < 32768; ++i) mostPieces += " 41";
  const std::string tooManyPieces = mostPieces + " 41";

  // Two digits and a separator for each character, less the separator the first one doesn't get.
  EXPECT_EQ(Message2Hex(longest).str().size(), 32767u * 3 - 1);
  EXPECT_EQ(Message2String(longest), Variant(longest));
  EXPECT_EQ(Message2Int(longest).str().size(), 32767u * 2);
  EXPECT_EQ(Hex2Str(mostPieces), Variant(longest + "A"));
  EXPECT_EQ(Hex2Int(mostPieces).str().size(), 32768u * 3 - 1);
  // Empty pieces count too.
  EXPECT_EQ(Hex2Str(std::string(32767, ' ')), Variant(""));
  // Covers all the accepted calls above, since nothing clears the recorder in between; it has to
  // come before the refusals, whose check does clear it.
  EXPECT_TRUE(rec.errors().empty());

  const TextCase refusals[] = {
      {"Message2Hex", Message2Hex, tooLong, kRefused, 1},
      {"Message2String", Message2String, tooLong, kRefused, 1},
      {"Message2Int", Message2Int, tooLong, kRefused, 1},
      {"Hex2Str", Hex2Str, tooManyPieces, kRefused, 1},
      {"Hex2Int", Hex2Int, tooManyPieces, kRefused, 1},
      {"Hex2Str", Hex2Str, std::string(32768, ' '), kRefused, 1},
  };
  for (const auto& c : refusals) {
    check(c);
    // Stops the test before the first error is indexed when there is none. The number shows that
    // the limit caused the refusal, which -1 alone would not.
    ASSERT_EQ(rec.errors().size(), 1u);
    EXPECT_EQ(rec.errors()[0].params[0], Variant(err::kOverflow));
  }
}

// Hex output has at least two digits and grows as needed: 5 gives "05", 256 gives "100", and
// negatives show their 16-bit pattern. Code 32 is a valid character but is trimmed away, so it
// gives empty text without a report. Outside 0..255 the two string routines differ in what they
// held before the failed step: empty text for the single one, the decimal text for the delimited
// one.
TEST_F(HexAscIntTest, IntegerRoutines) {
  struct Case {
    const char* routine;
    Variant (*fn)(int16_t);
    int16_t value;
    const char* expected;
    int reports;
  };
  const Case cases[] = {
      {"Int2HexSingle", Int2HexSingle, 0, "00", 0},
      {"Int2HexSingle", Int2HexSingle, 5, "05", 0},
      {"Int2HexSingle", Int2HexSingle, 10, "0A", 0},
      {"Int2HexSingle", Int2HexSingle, 255, "FF", 0},
      {"Int2HexSingle", Int2HexSingle, 256, "100", 0},
      {"Int2HexSingle", Int2HexSingle, 4096, "1000", 0},
      {"Int2HexSingle", Int2HexSingle, 32767, "7FFF", 0},
      {"Int2HexSingle", Int2HexSingle, -1, "FFFF", 0},
      {"Int2HexSingle", Int2HexSingle, -32768, "8000", 0},
      {"Int2HexDelimated", Int2HexDelimated, 5, "05", 0},
      {"Int2HexDelimated", Int2HexDelimated, 256, "100", 0},
      {"Int2HexDelimated", Int2HexDelimated, -1, "FFFF", 0},
      {"Int2StringSingle", Int2StringSingle, 65, "A", 0},
      {"Int2StringSingle", Int2StringSingle, 0, ".", 0},
      {"Int2StringSingle", Int2StringSingle, 32, "", 0},
      {"Int2StringSingle", Int2StringSingle, 255, "\xFF", 0},
      {"Int2StringSingle", Int2StringSingle, 300, "", 1},
      {"Int2StringSingle", Int2StringSingle, -5, "", 1},
      {"Int2StringDelimated", Int2StringDelimated, 65, "A", 0},
      {"Int2StringDelimated", Int2StringDelimated, 0, ".", 0},
      {"Int2StringDelimated", Int2StringDelimated, 32, "", 0},
      {"Int2StringDelimated", Int2StringDelimated, 300, "300", 1},
      {"Int2StringDelimated", Int2StringDelimated, -5, "-5", 1},
  };
  for (const auto& c : cases) {
    rec.clear();
    EXPECT_EQ(c.fn(c.value), Variant(c.expected)) << c.routine << "(" << c.value << ")";
    EXPECT_EQ(reportSources(), std::vector<std::string>(c.reports, c.routine))
        << c.routine << "(" << c.value << ")";
  }
}

TEST_F(HexAscIntTest, HexOfABytestringReadsBackAsTheBytestring) {
  std::mt19937 gen(20240611);
  // Zero is left out because Hex2Str shows it as a dot, which would not read back as the same
  // byte. A length of at least 1 keeps front and back valid.
  std::uniform_int_distribution<int> byte(1, 255), length(1, 400);
  for (int round = 0; round < 200; ++round) {
    std::string s(static_cast<size_t>(length(gen)), '\0');
    for (char& c : s) c = static_cast<char>(byte(gen));
    // Hex2Str trims its result, so a space at either end would be lost on the way back; inner
    // spaces survive.
    if (s.front() == ' ') s.front() = 'x';
    if (s.back() == ' ') s.back() = 'y';
    Variant hex = Message2Hex(s);
    ASSERT_EQ(Hex2Str(hex), Variant(s)) << hex.str();
  }
  EXPECT_TRUE(rec.errors().empty());
}

// Message2Hex answers a one-character text by a separate short path. Adding an "x" forces the
// general path, whose first two characters must agree: byte 5 gives "05 78" there, and "05" alone.
TEST_F(HexAscIntTest, OneCharacterReadsAsInALongerText) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const Variant longer = Message2Hex(one + "x");
    ASSERT_EQ(Message2Hex(one), Variant(longer.str().substr(0, 2))) << b;
  }
  EXPECT_TRUE(rec.errors().empty());
}

// A plain TEST, so no fixture sets up a control. The assertion guards that premise; the calls then
// show that results don't depend on a report being delivered.
TEST(HexAscIntWithoutLiveControl, ReportsAreDropped) {
  ASSERT_EQ(gXMControl, nullptr);
  EXPECT_EQ(Hex2Str("41 ZZ"), Variant("A."));
  EXPECT_EQ(Message2Hex(Variant::null()), Variant(int16_t{-1}));
  EXPECT_EQ(Int2StringSingle(300), Variant(""));
}

}  // namespace
}  // namespace corvane
