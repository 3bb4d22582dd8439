// SPDX-License-Identifier: MIT
#include "link/framing.h"

#include <gtest/gtest.h>

#include "control/xmcontrol_internal.h"
#include "tests/support/recorder.h"

namespace corvane::modHexAscInt {
namespace {

// Built byte by byte, so a 0x00 in the middle is kept, where a C string literal would end there.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Joins with single spaces and leaves none at the end: pieces(3) gives "01 01 01".
std::string pieces(size_t n, const char* piece = "01") {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += (i ? " " : "") + std::string(piece);
  return text;
}

class Framing : public ::testing::Test {
 protected:
  void SetUp() override {
    control.advise(&recorder);
    gXMControl = &control;
  }
  // Cleared so that the global does not point to the fixture's control after it is destroyed.
  void TearDown() override { gXMControl = nullptr; }

  XMControl control;
  testing::EventRecorder recorder;
};

TEST_F(Framing, FramesAndRawBytesOfWellFormedText) {
  struct Case {
    const char* text;
    std::string raw;
  };
  const Case cases[] = {
      {"74 00 01", bytes({0x74, 0x00, 0x01})},
      {" 74  0d ", bytes({0x74, 0x0D})},
      {"7 07 ff FF", bytes({0x07, 0x07, 0xFF, 0xFF})},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Hex2Raw(c.text), c.raw);
    // The raw size equals the length field only because every non-empty piece here is valid; empty
    // pieces from extra spaces are not counted.
    EXPECT_EQ(Hex2Frame(c.text), bytes({0x5A, 0xA5, 0x00, static_cast<int>(c.raw.size())}) + c.raw +
                                     bytes({0xED, 0xED}));
  }
  EXPECT_TRUE(recorder.errors().empty());
}

TEST_F(Framing, LengthIsBigEndianCountOfPieces) {
  // 300 gives 300 / 256 = 1 and 300 % 256 = 44, hence 01 2C. The six extra bytes are header,
  // length and trailer, two each; a payload of ED, the trailer's own value, passes unchanged.
  for (auto [n, high, low] : {std::tuple{10, 0x00, 0x0A}, {128, 0x00, 0x80}, {300, 0x01, 0x2C}}) {
    std::string frame = Hex2Frame(pieces(n, "ED"));
    ASSERT_EQ(frame.size(), static_cast<size_t>(n) + 6);
    EXPECT_EQ(frame.substr(2, 2), bytes({high, low})) << n;
    EXPECT_EQ(frame.substr(4, n), std::string(n, '\xED'));
  }
}

TEST_F(Framing, BadPiecesAreReportedAndCountedButAddNoByte) {
  // Only spaces separate pieces, so "74,00" is one bad piece. Five pieces are counted, but just 74
  // and 01 become bytes.
  std::string frame = Hex2Frame("74 G1 1FF 74,00 01");
  EXPECT_EQ(frame, bytes({0x5A, 0xA5, 0x00, 0x05, 0x74, 0x01, 0xED, 0xED}));
  auto errors = recorder.errors();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].params[0].i4(), err::kTypeMismatch);
  EXPECT_EQ(errors[1].params[0].i4(), err::kOverflow);
  EXPECT_EQ(errors[2].params[0].i4(), err::kTypeMismatch);
  for (const auto& e : errors) EXPECT_EQ(e.params[2].str(), "Hex2Int");

  recorder.clear();
  EXPECT_EQ(Hex2Raw("74 G1 01"), bytes({0x74, 0x01}));
  ASSERT_EQ(recorder.errors().size(), 1u);
  EXPECT_EQ(recorder.errors()[0].params[2].str(), "Hex2Int");
}

TEST_F(Framing, CountOverflowsAtThe32768thPieceButBytesAreKept) {
  // Pieces 32768, 32769 and 32770 each fail to raise the count, giving three reports and a length
  // held at 7F FF. Appending the byte is a separate step, so all 32770 bytes remain.
  std::string frame = Hex2Frame(pieces(32770));
  EXPECT_EQ(frame.substr(0, 4), bytes({0x5A, 0xA5, 0x7F, 0xFF}));
  EXPECT_EQ(frame.size(), 32770u + 6);
  auto errors = recorder.errors();
  ASSERT_EQ(errors.size(), 3u);
  for (const auto& e : errors) EXPECT_EQ(e.params[0].i4(), err::kOverflow);
}

TEST_F(Framing, BadPiecesWithoutALiveInstanceAreDropped) {
  // SetUp made the control live; the recorder stays attached to it, so its empty list shows that
  // the bad piece was not reported there.
  gXMControl = nullptr;
  EXPECT_EQ(Hex2Raw("zz 01"), bytes({0x01}));
  EXPECT_TRUE(recorder.errors().empty());
}

}  // namespace
}  // namespace corvane::modHexAscInt
