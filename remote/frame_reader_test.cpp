// SPDX-License-Identifier: MIT
#include "remote/frame_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::remote {
namespace {

// A client's frame: masked, with a fixed mask that is not zero.
std::string frame(int opcode, const std::string& payload, bool fin = true, bool masked = true,
                  int rsv = 0) {
  std::string f;
  // A whole text gives 0x81; with rsv 4 it becomes 0xC1, one of the bits the reader refuses
  // through 0x70.
  f += static_cast<char>((fin ? 0x80 : 0) | (rsv << 4) | opcode);
  const size_t n = payload.size();
  const char bit = masked ? char(0x80) : char(0);
  if (n < 126) {
    f += static_cast<char>(bit | static_cast<char>(n));
  } else if (n < 65536) {
    f += static_cast<char>(bit | 126);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n & 0xFF);
  } else {
    f += static_cast<char>(bit | 127);
    // Eight bytes, most significant first: 70000 is 00 00 00 00 00 01 11 70.
    for (int shift = 56; shift >= 0; shift -= 8) f += static_cast<char>((n >> shift) & 0xFF);
  }
  if (!masked) return f + payload;
  const char mask[4] = {0x12, 0x34, 0x56, 0x78};
  f.append(mask, 4);
  // XOR undoes itself, so the reader gets the payload back by applying the same four bytes in the
  // same order.
  for (size_t i = 0; i < n; ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
  return f;
}

// What the reader tells of a stream, one line per event.
std::string read(const std::string& bytes, size_t piece, uint64_t limit = 100) {
  FrameReader reader(limit);
  std::string told;
  const auto on = [&](FrameReader::Event e) {
    // Indexed by the value of Kind, so the names must stay in the order of that enum.
    static const char* kinds[] = {"text", "ping", "pong", "close", "fail"};
    told += std::string(kinds[static_cast<int>(e.kind)]) + " " + std::to_string(e.code) + " " +
            e.payload + "\n";
  };
  // Ends as soon as the reader does, so bytes behind a close or a failure are not fed in a further
  // call. The last piece may be shorter than the others.
  for (size_t at = 0; at < bytes.size() && !reader.ended(); at += piece)
    reader.feed(bytes.data() + at, std::min(piece, bytes.size() - at), on);
  return told;
}

// Each case pairs a stream with the exact lines read() must give for it, so an event too many
// fails the test as surely as a missing one.
TEST(FrameReader, TellsMessagesAndControlFramesAndFailsWhatBreaksTheRulesInAnyPieces) {
  // 03 E8 is the close code 1000. "bye" stands in a literal of its own because a hex escape takes
  // every hex digit that follows, and b is one.
  const std::string close = std::string("\x03\xe8", 2) + "bye";
  struct Case {
    const char* what;
    std::string bytes;
    std::string told;
  };
  // The cases run under read()'s default limit of 100 bytes. Across fragments, 60 bytes are
  // accepted and held, then the header announcing 41 more brings the total to 101 and fails, so no
  // text event comes before the failure. The frame of 70000 bytes fails once its eight length
  // bytes are in, before its mask is read.
  const Case cases[] = {
      {"a text", frame(1, "GetRadioIDXM"), "text 0 GetRadioIDXM\n"},
      {"fragments with a ping between",
       frame(1, "Get", false) + frame(9, "p") + frame(0, "Radio", false) + frame(0, "IDXM"),
       "ping 0 p\ntext 0 GetRadioIDXM\n"},
      {"an empty text", frame(1, ""), "text 0 \n"},
      {"a pong", frame(10, "x"), "pong 0 x\n"},
      {"a close, then nothing more", frame(8, close) + frame(1, "after"), "close 1000 bye\n"},
      {"a close without a code", frame(8, ""), "close 1005 \n"},
      {"a 16-bit length", frame(1, std::string(100, 'a')),
       "text 0 " + std::string(100, 'a') + "\n"},
      {"not masked", frame(1, "x", true, false), "fail 1002 a frame that is not masked\n"},
      {"reserved bits", frame(1, "x", true, true, 4), "fail 1002 a frame with reserved bits\n"},
      {"an unknown opcode", frame(3, "x"), "fail 1002 a frame of an unknown kind\n"},
      {"an unknown control opcode", frame(11, "x"), "fail 1002 a frame of an unknown kind\n"},
      {"a fragmented ping", frame(9, "x", false),
       "fail 1002 a control frame fragmented or over 125 bytes\n"},
      {"a long ping", frame(9, std::string(126, 'p')),
       "fail 1002 a control frame fragmented or over 125 bytes\n"},
      {"a continuation of nothing", frame(0, "x"), "fail 1002 a continuation of no message\n"},
      {"a text inside a text", frame(1, "a", false) + frame(1, "b"),
       "fail 1002 a new message before the last one ended\n"},
      {"a binary message", frame(2, "x"), "fail 1003 statements are text messages\n"},
      {"a close of one byte", frame(8, "x"), "fail 1002 a close frame of one byte\n"},
      {"over the limit in one frame", frame(1, std::string(101, 'a')),
       "fail 1009 a message of at least 101 bytes is over the limit of 100\n"},
      {"over the limit across fragments",
       frame(1, std::string(60, 'a'), false) + frame(0, std::string(41, 'a')),
       "fail 1009 a message of at least 101 bytes is over the limit of 100\n"},
      {"at the limit", frame(1, std::string(100, 'a')), "text 0 " + std::string(100, 'a') + "\n"},
      {"a 64-bit length announced", frame(1, std::string(70000, 'a')),
       "fail 1009 a message of at least 70000 bytes is over the limit of 100\n"},
  };
  // Pieces of 1 end a feed() call after every byte, pieces of 3 cut across the borders of head,
  // mask and payload, and 100000 is more than the longest stream, 70014 bytes, so it goes in
  // whole. The events must be the same each time.
  for (const Case& c : cases)
    for (const size_t piece : {size_t(1), size_t(3), size_t(100000)})
      EXPECT_EQ(read(c.bytes, piece), c.told) << c.what << " in pieces of " << piece;
}

}  // namespace
}  // namespace corvane::remote
