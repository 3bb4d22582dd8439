// SPDX-License-Identifier: MIT
#include "automation/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "automation/failure.h"
#include "tests/support/failure_number.h"

namespace corvane {
namespace {

using testing::failureNumber;

// Pins the conversions with tables of inputs and expected results, one table row per rule or edge.
// Accepted values are compared directly; refused ones run inside a lambda whose failure number is
// compared with the err constants. The rows lie mostly at borders: exact halves, the ends of the
// integer ranges, and text that is almost a number. Each test builds its own values, so their
// order does not matter.
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double in, out;
  } cases[] = {{2.5, 2},
               {3.5, 4},
               {-2.5, -2},
               {-3.5, -4},
               {65.5, 66},
               {66.5, 66},
               {0.5, 0},
               {1.5, 2},
               {2.4, 2},
               {2.6, 3},
               {-0.5, -0.0},
               {32767.5, 32768},
               {0.49999999999999994, 0}};
  for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
}

TEST(TextForm, NumbersBooleansAndEmpty) {
  struct Case {
    Variant in;
    const char* out;
  } cases[] = {
      {Variant(25.0), "25"},
      {Variant(0.1 + 0.2), "0.3"},
      {Variant(-2.5), "-2.5"},
      {Variant(int16_t{-7}), "-7"},
      {Variant(int32_t{100000}), "100000"},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant(), ""},
      {Variant("x y"), "x y"},
      {Variant(1e20), "1E+20"},
      {Variant(1e-5), "1E-05"},
      {Variant(-2.5e-7), "-2.5E-07"},
      {Variant(1e100), "1E+100"},
      {Variant(123456789012345.0), "123456789012345"},
      {Variant(1.0 / 3.0), "0.333333333333333"},
  };
  // debugString names the failing row, since the cases have no labels of their own.
  for (const auto& c : cases) EXPECT_EQ(textOf(c.in), c.out) << debugString(c.in);
  EXPECT_EQ(failureNumber([] { textOf(Variant::null()); }), err::kInvalidNull);
  // The array here is empty, which shows that arrays are refused by type and not by content.
  EXPECT_EQ(failureNumber([] { textOf(Variant(std::vector<Variant>{})); }), err::kTypeMismatch);
}

TEST(LeadingNumber, ReadsUpToTheFirstOtherCharacter) {
  struct Case {
    const char* in;
    double out;
  } cases[] = {{"  12ab", 12}, {"abc", 0},  {"-3.5x", -3.5}, {"True", 0}, {"", 0},
               {"2.5", 2.5},   {"+7", 7},   {"1.2.3", 1.2},  {"- 4", -4}, {"--4", 0},
               {".5", 0.5},    {"25 ", 25}, {"\t3", 0},      {"\n3", 0},  {"1 2", 12}};
  // Spaces are skipped anywhere, so "1 2" reads as 12 and "- 4" as -4, but a tab or newline ends
  // the reading at once and gives 0.
  for (const auto& c : cases) EXPECT_EQ(leadingNumber(c.in), c.out) << c.in;
  // Very long digit runs are read whole and give infinity instead of a failure; refusing it is
  // left to the integer conversions.
  EXPECT_EQ(leadingNumber(std::string(100000, '9')), std::numeric_limits<double>::infinity());
}

TEST(ToI2, RoundsChecksRangeAndRefuses) {
  struct Case {
    Variant in;
    int16_t out;
  } cases[] = {
      {Variant(2.5), 2},
      {Variant(3.5), 4},
      {Variant(-2.5), -2},
      {Variant(65.5), 66},
      {Variant("12"), 12},
      {Variant(" 7.5 "), 8},
      {Variant(), 0},
      {Variant(true), -1},
      {Variant(32767.4), 32767},
      {Variant(-32768.5), -32768},
      {Variant(int32_t{-32768}), -32768},
      {Variant("&H41"), 65},
      {Variant(" &hff "), 255},
      {Variant("&HFFFF"), -1},
      {Variant("&O17"), 15},
  };
  // -32768.5 is a tie between -32769 and -32768; the even neighbour is -32768, so it still fits.
  // The same rule makes " 7.5 " an 8.
  for (const auto& c : cases) EXPECT_EQ(toI2(c.in), c.out) << debugString(c.in);

  struct Refusal {
    Variant in;
    int number;
  } refusals[] = {
      {Variant(32767.5), err::kOverflow},
      {Variant(32768.0), err::kOverflow},
      {Variant(-32768.51), err::kOverflow},
      {Variant(int32_t{40000}), err::kOverflow},
      {Variant(std::nan("")), err::kOverflow},
      {Variant(std::numeric_limits<double>::infinity()), err::kOverflow},
      {Variant("abc"), err::kTypeMismatch},
      {Variant("65 66"), err::kTypeMismatch},
      {Variant(""), err::kTypeMismatch},
      {Variant("&H"), err::kTypeMismatch},
      {Variant("&HG1"), err::kTypeMismatch},
      {Variant("&O8"), err::kTypeMismatch},
      {Variant("&H10000"), err::kOverflow},
      {Variant("1e400x"), err::kTypeMismatch},
      {Variant(std::string(50000, '7')), err::kOverflow},
      {Variant::null(), err::kInvalidNull},
      {Variant(std::vector<Variant>{Variant(1)}), err::kTypeMismatch},
  };
  // -32768.51 is past the half and rounds to -32769, out of range. "&H10000" parses as 65536 and
  // fails only at the 16-bit check, so it is an overflow, whereas "&HG1" never becomes a number
  // and is a mismatch.
  for (const auto& r : refusals)
    EXPECT_EQ(failureNumber([&] { toI2(r.in); }), r.number) << debugString(r.in);
}

TEST(ToOtherTypes, FollowTheSameRules) {
  EXPECT_EQ(toI4(Variant(2147483647.4)), 2147483647);
  // The tie between 2147483647 and 2147483648 goes to the even one, which is one too many for 32
  // bits.
  EXPECT_EQ(failureNumber([] { toI4(Variant(2147483647.5)); }), err::kOverflow);
  EXPECT_EQ(toR8(Variant("  -1.25 ")), -1.25);
  EXPECT_EQ(toR8(Variant()), 0.0);
  EXPECT_EQ(failureNumber([] { toR8(Variant("x")); }), err::kTypeMismatch);
  EXPECT_EQ(failureNumber([] { toR8(Variant("1e400")); }), err::kOverflow);
  // Too small is not refused as too large is: 1e-400 is below the smallest double and reads as 0.
  EXPECT_EQ(toR8(Variant("1e-400")), 0.0);
  // Any non-zero number becomes exactly -1; only a value already of type Bool escapes this, as the
  // raw 1 below shows.
  EXPECT_EQ(toBool(Variant(int16_t{2})), -1);
  EXPECT_EQ(toBool(Variant(0.0)), 0);
  EXPECT_EQ(toBool(Variant("true")), -1);
  EXPECT_EQ(toBool(Variant("False")), 0);
  // Text other than the two words is read as a number first, so "3" is True and "yes" fails as a
  // mismatch.
  EXPECT_EQ(toBool(Variant("3")), -1);
  EXPECT_EQ(toBool(Variant::boolean(1)), 1);  // a Bool keeps the raw value it arrived with
  EXPECT_EQ(failureNumber([] { toBool(Variant("yes")); }), err::kTypeMismatch);
  EXPECT_EQ(failureNumber([] { toBool(Variant::null()); }), err::kInvalidNull);
}

TEST(CompareValues, NumericTextByValueOtherTextFails) {
  // As texts "25" and a number could not be equal; one numeric side is enough to compare by value.
  EXPECT_EQ(compareValues(Variant("25"), Variant(int16_t{25})), 0);
  // By value 120 is above 50, while as texts "120" would sort before "50".
  EXPECT_EQ(compareValues(Variant(int16_t{120}), Variant("50")), 1);
  EXPECT_EQ(compareValues(Variant(int16_t{-1}), Variant(int16_t{100})), -1);
  EXPECT_EQ(compareValues(Variant(2.5), Variant(int32_t{2})), 1);
  EXPECT_EQ(compareValues(Variant(), Variant(int16_t{0})), 0);
  EXPECT_EQ(compareValues(Variant("b"), Variant("a")), 1);
  // Null gives no order at all, which differs from the 0 of equal values.
  EXPECT_EQ(compareValues(Variant::null(), Variant(int16_t{1})), std::nullopt);
  EXPECT_EQ(failureNumber([] { compareValues(Variant("Channel"), Variant(int16_t{1})); }),
            err::kTypeMismatch);
}

}  // namespace
}  // namespace corvane
