// SPDX-License-Identifier: MIT
#include "convert/hex_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "automation/failure.h"
#include "tests/support/failure_number.h"

namespace corvane {
namespace {

using namespace modHexAscInt;

// Checks the hex text primitives in two ways: spaceCount against std::count on random texts, and
// the piece readers against a table of values and failure numbers. The fixed seed makes each run
// use the same generator sequence, and lengths from 0 to 70 cover texts below one eight-character
// step as well as leftover tails.
TEST(HexPieces, SpaceCountMatchesACharacterByCharacterCount) {
  // Characters one bit away from a space, and the space's byte with the high bit set.
  const char alphabet[] = {' ', '\0', '!', '0', '\xA0', '\x7F', '\xFF', '\x21', 'A', '\x60'};
  std::mt19937 gen(7);
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1), length(0, 70);
  for (int round = 0; round < 2000; ++round) {
    std::string text(length(gen), ' ');
    for (char& c : text) c = alphabet[pick(gen)];
    ASSERT_EQ(spaceCount(text), static_cast<size_t>(std::count(text.begin(), text.end(), ' ')))
        << round;
  }
  // Eight full steps, each adding the largest count a step can give, 8.
  EXPECT_EQ(spaceCount(std::string(64, ' ')), 64u);
}

TEST(HexPieces, PieceValueAndRefusal) {
  struct Case {
    const char* piece;
    int value;  // -1: refused with the failure below
    int32_t failure;
  };
  // The first fault from the left decides: "FFFG" passes 255 at its third digit, before the G is
  // seen, but "FG00" stops at the G.
  const Case cases[] = {
      {"00", 0, 0},
      {"fF", 255, 0},
      {"7", 7, 0},
      {"0041", 0x41, 0},
      {"", -1, err::kTypeMismatch},
      {"G1", -1, err::kTypeMismatch},
      {"1G", -1, err::kTypeMismatch},
      {" 1", -1, err::kTypeMismatch},
      {"1FF", -1, err::kOverflow},
      {"FFFG", -1, err::kOverflow},
      {"FG00", -1, err::kTypeMismatch},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pieceByteOrRefused(c.piece), c.value) << c.piece;
    if (c.value >= 0)
      EXPECT_EQ(hexPieceValue(c.piece), c.value) << c.piece;
    else
      EXPECT_EQ(testing::failureNumber([&] { hexPieceValue(c.piece); }), c.failure) << c.piece;
  }
}

}  // namespace
}  // namespace corvane
