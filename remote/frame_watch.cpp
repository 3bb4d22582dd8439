// SPDX-License-Identifier: MIT
#include "remote/frame_watch.h"

#include <algorithm>

namespace corvane::remote {

// Walks the client's byte stream as a state machine that can stop and resume at any byte, so a
// header split over several calls reads the same as a whole one. Head leads to Length or straight
// to Mask, then Payload is skipped unread and the next Head begins. The first frame without its
// mask bit stops the walk for good.
bool FrameWatch::feed(const char* bytes, size_t size) {
  size_t at = 0;
  while (at < size && !unmasked_) {
    if (stage_ == Stage::Payload) {
      // With 300 payload bytes left and 100 at hand, 100 are skipped now and 200 wait for the next
      // call.
      const uint64_t skip = std::min<uint64_t>(payload_, size - at);
      at += static_cast<size_t>(skip);
      payload_ -= skip;
      if (payload_ == 0) {
        stage_ = Stage::Head;
        need_ = 2;
      }
      continue;
    }
    head_[have_++] = static_cast<unsigned char>(bytes[at++]);
    if (have_ < need_) continue;
    have_ = 0;
    switch (stage_) {
      case Stage::Head: {
        if ((head_[1] & 0x80) == 0) {
          unmasked_ = true;
          break;
        }
        const unsigned length = head_[1] & 0x7F;
        payload_ = length;
        if (length >= 126) {
          stage_ = Stage::Length;
          need_ = length == 126 ? 2 : 8;
        } else {
          stage_ = Stage::Mask;
          need_ = 4;
        }
        break;
      }
      case Stage::Length:
        payload_ = 0;
        for (size_t i = 0; i < need_; ++i) payload_ = (payload_ << 8) | head_[i];
        stage_ = Stage::Mask;
        need_ = 4;
        break;
      case Stage::Mask:
        if (payload_ > 0) {
          stage_ = Stage::Payload;
        } else {
          stage_ = Stage::Head;
          need_ = 2;
        }
        break;
      case Stage::Payload:
        break;
    }
  }
  return !unmasked_;
}

}  // namespace corvane::remote
