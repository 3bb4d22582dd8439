// SPDX-License-Identifier: MIT
#include "frame.h"

#include <gtest/gtest.h>

#include "bytes_testing.h"

namespace corvane::sim {
namespace {

using test::bytes;
using Kind = DecodedItem::Kind;

// Checks encodeFrame against bytes written out by hand, and FrameDecoder against streams that are
// clean, noisy, damaged, oversized or cut short. Expected bytes are compared as toHex text, which
// keeps failures readable. summarize reduces the decoder's items to a list of frames and two
// counts, because the same noise may come as one item or many depending on how the stream was
// split; feedBytewise supplies the finest split.
TEST(EncodeFrame, WrapsPayloadInHeaderLengthAndTrailer) {
  struct Case {
    std::string payload;
    std::string frame;
  } cases[] = {
      {"", bytes("5A A5 00 00 ED ED")},
      {bytes("F2 FA"), bytes("5A A5 00 02 F2 FA ED ED")},
      {bytes("74 00 01"), bytes("5A A5 00 03 74 00 01 ED ED")},
  };
  for (const auto& c : cases) EXPECT_EQ(toHex(encodeFrame(c.payload)), toHex(c.frame));

  // 300 is 1 * 256 + 44, so the length needs both bytes, 01 2C; a swapped order would show here.
  // The six framing bytes bring the total to 306.
  const std::string big(300, 'x');
  const std::string frame = encodeFrame(big);
  EXPECT_EQ(toHex(frame.substr(0, 4)), "5A A5 01 2C");
  EXPECT_EQ(frame.size(), 306u);
}

// Each byte is a separate call, so whatever the decoder must remember has to survive between
// calls.
std::vector<DecodedItem> feedBytewise(FrameDecoder& d, std::string_view stream) {
  std::vector<DecodedItem> all;
  for (char c : stream)
    for (auto& item : d.feed(std::string_view(&c, 1))) all.push_back(std::move(item));
  return all;
}

// Frames, stripped of skipped noise, with the noise counted.
struct Summary {
  std::vector<std::string> frames;
  std::size_t skippedBytes = 0;
  std::size_t malformed = 0;
};

Summary summarize(const std::vector<DecodedItem>& items) {
  Summary s;
  for (const auto& i : items) {
    if (i.kind == Kind::Frame) s.frames.push_back(toHex(i.bytes));
    if (i.kind == Kind::Skipped) s.skippedBytes += i.bytes.size();
    if (i.kind == Kind::Malformed) ++s.malformed;
  }
  return s;
}

TEST(FrameDecoder, SkipsTheUnframedCompatibilityStringsBeforePowerUp) {
  const char* compatibility[] = {"03 74 00 01 01 77",          "05 00 10 10 10 00 01 34",
                                 "04 74 02 01 01 01 7b",       "04 74 04 01 05 01 81",
                                 "04 25 07 01 01 01 81",       "01 40 01 40",
                                 "06 10 01 01 00 01 01 01 19", "03 74 0b 01 01 82",
                                 "03 74 0b 01 01 82",          "01 40 01 40",
                                 "04 25 07 01 01 01 31"};
  std::string stream;
  for (const char* s : compatibility) stream += bytes(s);
  // Measured before the real frame is appended. None of the strings holds a 5A, so every one of
  // these bytes must be counted as skipped.
  const auto noise = stream.size();
  stream += encodeFrame(bytes("00 10 10 10 01"));

  for (bool bytewise : {false, true}) {
    // A fresh decoder for each pass, so that the bytewise result can't depend on the first one.
    FrameDecoder d;
    const auto s = summarize(bytewise ? feedBytewise(d, stream) : d.feed(stream));
    ASSERT_EQ(s.frames.size(), 1u);
    EXPECT_EQ(s.frames[0], "00 10 10 10 01");
    EXPECT_EQ(s.skippedBytes, noise);
    EXPECT_EQ(s.malformed, 0u);
  }
}

TEST(FrameDecoder, TakesPayloadBytesByLengthWhateverTheirValue) {
  // Header and trailer values inside a payload, an empty payload, and frames back to back.
  const std::string stream = encodeFrame(bytes("25 5A A5 ED")) + encodeFrame("") +
                             encodeFrame(bytes("ED ED")) + encodeFrame(bytes("31"));
  // The payload ED ED would end its frame early if the decoder searched for the trailer instead of
  // counting bytes.
  FrameDecoder d;
  const auto s = summarize(feedBytewise(d, stream));
  EXPECT_EQ(s.frames, (std::vector<std::string>{"25 5A A5 ED", "", "ED ED", "31"}));
  EXPECT_EQ(s.skippedBytes, 0u);
}

TEST(FrameDecoder, RecoversFromDamagedFrames) {
  // In the first case the 00 in place of the second ED is the one skipped byte. In the second the
  // offending byte is the 5A of the next frame, so nothing is skipped. 7F FF is 32767, above
  // kMaxPayload, which leaves the 31 as noise. A doubled 5A loses only the first one, while 5A 00
  // loses both bytes. The frame 43 must come through each time.
  struct Case {
    const char* name;
    std::string stream;
    std::size_t malformed;
    std::size_t skipped;
  } cases[] = {
      {"wrong trailer", bytes("5A A5 00 01 31 ED 00") + encodeFrame(bytes("43")), 1, 1},
      {"trailer replaced by next header", bytes("5A A5 00 01 31") + encodeFrame(bytes("43")), 1, 0},
      {"absurd length", bytes("5A A5 7F FF 31") + encodeFrame(bytes("43")), 1, 1},
      {"doubled first header byte", bytes("5A") + encodeFrame(bytes("43")), 0, 1},
      {"lone header byte", bytes("5A 00") + encodeFrame(bytes("43")), 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameDecoder d;
    const auto s = summarize(feedBytewise(d, c.stream));
    EXPECT_EQ(s.frames, std::vector<std::string>{"43"});
    EXPECT_EQ(s.malformed, c.malformed);
    EXPECT_EQ(s.skippedBytes, c.skipped);
  }
}

TEST(FrameDecoder, TakesTheLongestPayloadAndRefusesOneByteMore) {
  const std::string longest(kMaxPayload, '\x31'), tooLong(kMaxPayload + 1, '\x31');
  FrameDecoder d;
  Summary s = summarize(d.feed(encodeFrame(longest) + encodeFrame(bytes("43"))));
  ASSERT_EQ(s.frames.size(), 2u);
  EXPECT_EQ(s.frames[0], toHex(longest));
  EXPECT_EQ(s.malformed, 0u);
  // The length alone refuses it; what follows is noise up to the next header.
  s = summarize(d.feed(encodeFrame(tooLong) + encodeFrame(bytes("43"))));
  EXPECT_EQ(s.frames, std::vector<std::string>{"43"});
  EXPECT_EQ(s.malformed, 1u);
  // The header and length belong to the malformed item; the 1025 payload bytes and the two trailer
  // bytes are left over as noise.
  EXPECT_EQ(s.skippedBytes, tooLong.size() + 2);
}

TEST(FrameDecoder, ResetDropsAHalfReceivedFrame) {
  FrameDecoder d;
  d.feed(bytes("5A A5 00 03 74"));
  d.reset();
  // Without the reset these four bytes would complete the frame as 74 00 01. After it they are
  // noise.
  const auto s = summarize(d.feed(bytes("00 01 ED ED") + encodeFrame(bytes("31"))));
  EXPECT_EQ(s.frames, std::vector<std::string>{"31"});
  EXPECT_EQ(s.skippedBytes, 4u);
}

}  // namespace
}  // namespace corvane::sim
