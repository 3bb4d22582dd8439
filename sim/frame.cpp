// SPDX-License-Identifier: MIT
#include "frame.h"

#include "comm/capture_format.h"

namespace corvane::sim {

// Wraps payloads in the wire framing and takes a byte stream apart again. FrameDecoder keeps its
// state between calls of feed, so a frame may arrive split at any byte. feed handles one byte per
// step and returns frames, noise and malformed frames in stream order. While a frame is being
// read, frame_ holds its raw bytes and payload_ its contents; skipped_ gathers noise until a full
// header or the end of the call flushes it.
std::string encodeFrame(std::string_view payload) {
  std::string out;
  out.reserve(payload.size() + 6);
  out.push_back(static_cast<char>(kHeader1));
  out.push_back(static_cast<char>(kHeader2));
  // High byte first: a payload of 300 bytes is 0x012C and goes out as 01 2C.
  out.push_back(static_cast<char>((payload.size() >> 8) & 0xFF));
  out.push_back(static_cast<char>(payload.size() & 0xFF));
  out.append(payload);
  out.push_back(static_cast<char>(kTrailer));
  out.push_back(static_cast<char>(kTrailer));
  return out;
}

std::string toHex(std::string_view bytes) {
  return capture::hexOf(bytes);
}

void FrameDecoder::reset() {
  state_ = State::Hunt;
  length_ = 0;
  frame_.clear();
  payload_.clear();
  skipped_.clear();
}

void FrameDecoder::flushSkipped(std::vector<DecodedItem>& out) {
  if (skipped_.empty()) return;
  out.push_back({DecodedItem::Kind::Skipped, std::move(skipped_)});
  // A moved-from string has no guaranteed content, so it is emptied explicitly before reuse.
  skipped_.clear();
}

void FrameDecoder::restartAfterBadFrame(std::vector<DecodedItem>& out, unsigned char byte) {
  // Reached from both trailer states. The reported bytes end before the offending one, which is
  // then counted as noise or as a new header, never twice.
  out.push_back({DecodedItem::Kind::Malformed, std::move(frame_)});
  frame_.clear();
  payload_.clear();
  // The offending byte may itself open the next frame.
  if (byte == kHeader1) {
    state_ = State::Header2;
    frame_.push_back(static_cast<char>(byte));
  } else {
    state_ = State::Hunt;
    skipped_.push_back(static_cast<char>(byte));
  }
}

std::vector<DecodedItem> FrameDecoder::feed(std::string_view bytes) {
  std::vector<DecodedItem> out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    switch (state_) {
      case State::Hunt:
        if (b == kHeader1) {
          state_ = State::Header2;
          frame_.assign(1, c);
        } else {
          skipped_.push_back(c);
        }
        break;
      case State::Header2:
        if (b == kHeader2) {
          // Noise is flushed here and not at the first 5A, since a 5A without A5 after it is noise
          // itself and joins the same run.
          flushSkipped(out);
          frame_.push_back(c);
          state_ = State::LengthHigh;
        } else if (b == kHeader1) {
          // The state and frame_ stay as they are, because the new 5A takes the place of the old:
          // 5A 5A A5 gives one skipped byte and an open frame.
          skipped_.push_back(static_cast<char>(kHeader1));  // the earlier 5A was noise
        } else {
          skipped_.push_back(static_cast<char>(kHeader1));
          skipped_.push_back(c);
          frame_.clear();
          state_ = State::Hunt;
        }
        break;
      case State::LengthHigh:
        frame_.push_back(c);
        length_ = std::size_t{b} << 8;
        state_ = State::LengthLow;
        break;
      case State::LengthLow:
        frame_.push_back(c);
        length_ |= b;
        payload_.clear();
        // Refused before any payload is read, so the bytes that follow are searched for a header
        // instead of being swallowed by a false length.
        if (length_ > kMaxPayload) {
          out.push_back({DecodedItem::Kind::Malformed, std::move(frame_)});
          frame_.clear();
          state_ = State::Hunt;
        } else {
          // An empty payload must bypass State::Payload, which appends a byte before it compares
          // sizes and would never match 0.
          state_ = length_ == 0 ? State::Trailer1 : State::Payload;
        }
        break;
      case State::Payload:
        frame_.push_back(c);
        payload_.push_back(c);
        if (payload_.size() == length_) state_ = State::Trailer1;
        break;
      case State::Trailer1:
        if (b != kTrailer) {
          restartAfterBadFrame(out, b);
          break;
        }
        frame_.push_back(c);
        state_ = State::Trailer2;
        break;
      case State::Trailer2:
        if (b != kTrailer) {
          restartAfterBadFrame(out, b);
          break;
        }
        out.push_back({DecodedItem::Kind::Frame, std::move(payload_)});
        payload_.clear();
        frame_.clear();
        state_ = State::Hunt;
        break;
    }
  }
  // Noise doesn't wait for the next call, so one run of it may come out as several items. A 5A
  // still waiting for its A5 stays in frame_.
  flushSkipped(out);
  return out;
}

}  // namespace corvane::sim
