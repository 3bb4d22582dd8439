// SPDX-License-Identifier: MIT
#pragma once
// Reads what a WebSocket client sends, frame by frame, in place of the WebSocket layer, which
// is left to write only. Every rule is held as the bytes arrive, before a frame's payload is
// waited for: a client's frames must be masked (RFC 6455, 5.1), a message over its limit fails
// as its header announces it, and text is checked as UTF-8 across its fragments, a character
// split between two of them included.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace corvane::remote {

class FrameReader {
 public:
  enum class Kind { Text, Ping, Pong, Close, Fail };
  struct Event {
    Kind kind;
    std::string payload;  // the text, a ping's or pong's payload, a close's reason
    int code = 0;         // a close's code (1005 when none was given), or why it failed
  };
  // Close codes of the failures.
  static constexpr int kProtocolError = 1002;
  static constexpr int kNotText = 1003;
  static constexpr int kNotUtf8 = 1007;
  static constexpr int kTooLarge = 1009;

  explicit FrameReader(uint64_t messageBytes) : messageBytes_(messageBytes) {}
  // The largest message from now on.
  void setMessageBytes(uint64_t bytes) { messageBytes_ = bytes; }
  // Takes the next bytes of the stream, in any pieces, and tells each complete message or
  // control frame, each frame's start, and a failure or a close, after which it takes nothing
  // more. Either callback may stop() it.
  void feed(const char* bytes, size_t size, const std::function<void(Event)>& on,
            const std::function<void(bool control)>& frameBegun = {});
  // Takes nothing more, as after a failure or a close.
  void stop() { ended_ = true; }
  bool ended() const { return ended_; }
  // The payload length of the frame read last, a refused one too.
  uint64_t frameLength() const { return length_; }
  // What the failure was.
  const std::string& why() const { return why_; }

 private:
  void fail(int code, std::string why, const std::function<void(Event)>& on);
  bool header(const std::function<void(Event)>& on);
  bool utf8(unsigned char byte);

  enum class Stage { Head, Length, Mask, Payload };
  Stage stage_ = Stage::Head;
  unsigned char head_[8] = {};
  size_t have_ = 0;  // bytes of the current header piece so far
  size_t need_ = 2;  // bytes the current piece takes
  int opcode_ = 0;
  bool fin_ = false;
  uint64_t length_ = 0;   // the current frame's payload
  uint64_t payload_ = 0;  // payload bytes still to come
  unsigned char mask_[4] = {};
  uint64_t masked_ = 0;  // payload bytes unmasked so far
  std::string control_;  // a control frame's payload
  std::string message_;  // the text message so far
  bool inMessage_ = false;
  int utf8Left_ = 0;  // continuation bytes the current character still needs
  unsigned char utf8Low_ = 0x80, utf8High_ = 0xBF;  // the range of its next byte
  uint64_t messageBytes_;
  bool ended_ = false;
  std::string why_;
};

}  // namespace corvane::remote
