// SPDX-License-Identifier: MIT
#include "remote/frame_reader.h"

#include <algorithm>
#include <utility>

namespace corvane::remote {
namespace {

// Parses masked WebSocket frames with a state machine that can pause after any byte. feed()
// collects the two-byte head, an extended length if one is announced, and the mask, then unmasks
// the payload into control_ or message_. header() judges a frame as soon as its length is known,
// and utf8() checks text byte by byte. A whole control frame or a finished message reaches the
// callback as an event. A broken rule goes through fail(), which sets ended_, and nothing is read
// after that.
constexpr int kContinuation = 0x0, kText = 0x1, kBinary = 0x2, kClose = 0x8, kPing = 0x9,
              kPong = 0xA;

}  // namespace

void FrameReader::fail(int code, std::string why, const std::function<void(Event)>& on) {
  ended_ = true;
  why_ = why;
  message_.clear();
  control_.clear();
  on(Event{Kind::Fail, std::move(why), code});
}

// The place within a character is kept in members, so it survives the end of a feed() call or of a
// fragment. E0 A0 80 passes: E0 asks for two more bytes, the first from A0 up, and once A0 is
// taken the range is back at 80 to BF. E0 80 is refused at its second byte.
bool FrameReader::utf8(unsigned char byte) {
  if (utf8Left_ > 0) {
    if (byte < utf8Low_ || byte > utf8High_) return false;
    --utf8Left_;
    utf8Low_ = 0x80;
    utf8High_ = 0xBF;
    return true;
  }
  if (byte < 0x80) return true;
  // The lead byte says how many follow and, against overlong forms and surrogates, the range of
  // the first of them.
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8Left_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8Left_ = 2;
    if (byte == 0xE0) utf8Low_ = 0xA0;
    if (byte == 0xED) utf8High_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8Left_ = 3;
    if (byte == 0xF0) utf8Low_ = 0x90;
    // Stops at U+10FFFF, the last code point: F4 8F passes, F4 90 does not.
    if (byte == 0xF4) utf8High_ = 0x8F;
  } else {
    return false;
  }
  return true;
}

// False means fail() has already run, so feed() must return at once. Control frames leave
// inMessage_ and message_ alone, which lets a ping come between two fragments of a text.
bool FrameReader::header(const std::function<void(Event)>& on) {
  const bool control = opcode_ >= 0x8;
  if (control) {
    if (opcode_ != kClose && opcode_ != kPing && opcode_ != kPong) {
      fail(kProtocolError, "a frame of an unknown kind", on);
      return false;
    }
    if (!fin_ || length_ > 125) {
      fail(kProtocolError, "a control frame fragmented or over 125 bytes", on);
      return false;
    }
    control_.clear();
    return true;
  }
  if (opcode_ == kBinary && !inMessage_) {
    fail(kNotText, "statements are text messages", on);
    return false;
  }
  if (opcode_ != kContinuation && opcode_ != kText) {
    fail(kProtocolError, "a frame of an unknown kind", on);
    return false;
  }
  if ((opcode_ == kContinuation) != inMessage_) {
    fail(kProtocolError,
         inMessage_ ? "a new message before the last one ended" : "a continuation of no message",
         on);
    return false;
  }
  // The length is compared alone first because the sum could wrap: 60 bytes held plus a length of
  // 2^64 - 10 would come to 50 and pass.
  if (length_ > messageBytes_ || message_.size() + length_ > messageBytes_) {
    fail(kTooLarge,
         "a message of at least " + std::to_string(message_.size() + length_) +
             " bytes is over the limit of " + std::to_string(messageBytes_),
         on);
    return false;
  }
  inMessage_ = true;
  return true;
}

void FrameReader::feed(const char* bytes, size_t size, const std::function<void(Event)>& on,
                       const std::function<void(bool control)>& frameBegun) {
  size_t at = 0;
  while (at < size && !ended_) {
    if (stage_ == Stage::Payload) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(payload_, size - at));
      const bool control = opcode_ >= 0x8;
      std::string& into = control ? control_ : message_;
      for (size_t i = 0; i < take; ++i) {
        // masked_ runs on across feed() calls, so a payload cut anywhere keeps its step with the
        // mask.
        const auto byte = static_cast<unsigned char>(bytes[at + i] ^ mask_[masked_++ % 4]);
        if (!control && !utf8(byte)) return fail(kNotUtf8, "a text message that is not UTF-8", on);
        into.push_back(static_cast<char>(byte));
      }
      at += take;
      payload_ -= take;
    } else {
      head_[have_++] = static_cast<unsigned char>(bytes[at++]);
      if (have_ < need_) continue;
      have_ = 0;
      if (stage_ == Stage::Head) {
        fin_ = (head_[0] & 0x80) != 0;
        opcode_ = head_[0] & 0x0F;
        if (frameBegun) frameBegun(opcode_ >= 0x8);
        // frameBegun may have called stop().
        if (ended_) return;
        if ((head_[1] & 0x80) == 0) return fail(kProtocolError, "a frame that is not masked", on);
        if ((head_[0] & 0x70) != 0) return fail(kProtocolError, "a frame with reserved bits", on);
        length_ = head_[1] & 0x7F;
        if (length_ >= 126) {
          stage_ = Stage::Length;
          need_ = length_ == 126 ? 2 : 8;
          continue;
        }
      } else if (stage_ == Stage::Length) {
        length_ = 0;
        // Most significant byte first: 00 C8 gives 200. These bytes overwrite the head, which is
        // why fin_ and opcode_ were saved before.
        for (size_t i = 0; i < need_; ++i) length_ = (length_ << 8) | head_[i];
      } else {
        std::copy(head_, head_ + 4, mask_);
        masked_ = 0;
        payload_ = length_;
        stage_ = Stage::Payload;
      }
      if (stage_ != Stage::Payload) {
        if (!header(on)) return;
        stage_ = Stage::Mask;
        need_ = 4;
        continue;
      }
    }
    // A frame without payload is finished here, straight after its mask, without waiting for
    // another byte.
    if (stage_ != Stage::Payload || payload_ > 0) continue;
    // A frame is whole.
    stage_ = Stage::Head;
    need_ = 2;
    switch (opcode_) {
      case kPing:
        on(Event{Kind::Ping, std::move(control_)});
        break;
      case kPong:
        on(Event{Kind::Pong, std::move(control_)});
        break;
      case kClose: {
        if (control_.size() == 1) return fail(kProtocolError, "a close frame of one byte", on);
        Event e{Kind::Close, {}, 1005};
        if (control_.size() >= 2) {
          e.code = (static_cast<unsigned char>(control_[0]) << 8) |
                   static_cast<unsigned char>(control_[1]);
          e.payload = control_.substr(2);
        }
        control_.clear();
        ended_ = true;  // nothing follows a close
        on(std::move(e));
        return;
      }
      default:
        if (!fin_) break;
        // Checked only at the final fragment, since a character may be completed by the next one.
        if (utf8Left_ > 0) return fail(kNotUtf8, "a text message that is not UTF-8", on);
        inMessage_ = false;
        on(Event{Kind::Text, std::exchange(message_, {})});
        break;
    }
    control_.clear();
  }
}

}  // namespace corvane::remote
