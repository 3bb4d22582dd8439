// SPDX-License-Identifier: MIT
// Wire framing of the receiver: 0x5A 0xA5, big-endian payload length, payload, 0xED 0xED.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::sim {

inline constexpr unsigned char kHeader1 = 0x5A;
inline constexpr unsigned char kHeader2 = 0xA5;
inline constexpr unsigned char kTrailer = 0xED;

// A payload larger than this is taken as line noise rather than a command.
inline constexpr std::size_t kMaxPayload = 1024;

// Frames a payload (code byte first). Bytes are carried in std::string, one char per byte.
std::string encodeFrame(std::string_view payload);

// "5A A5 00 02" style, as the log shows bytes.
std::string toHex(std::string_view bytes);

struct DecodedItem {
  enum class Kind {
    Frame,      // bytes = the payload of a complete, well-terminated frame
    Skipped,    // bytes = noise outside any frame (e.g. the unframed compatibility strings)
    Malformed,  // bytes = a frame whose trailer was wrong or whose length was absurd
  };
  Kind kind;
  std::string bytes;
};

// Incremental parser of the byte stream a host sends.
class FrameDecoder {
 public:
  std::vector<DecodedItem> feed(std::string_view bytes);
  void reset();

 private:
  enum class State { Hunt, Header2, LengthHigh, LengthLow, Payload, Trailer1, Trailer2 };
  void flushSkipped(std::vector<DecodedItem>& out);
  void restartAfterBadFrame(std::vector<DecodedItem>& out, unsigned char byte);

  State state_ = State::Hunt;
  std::size_t length_ = 0;
  std::string frame_;  // everything from the header on, for reporting a bad frame
  std::string payload_;
  std::string skipped_;
};

}  // namespace corvane::sim
