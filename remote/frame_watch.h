// SPDX-License-Identifier: MIT
#pragma once
// Follows the frame headers of what a WebSocket client sends, beside the WebSocket layer that
// reads the frames themselves, to fail a client whose frames are not masked, as a client's
// must be (RFC 6455, 5.1). It sees every byte once, in order, and keeps only a header's worth.

#include <cstddef>
#include <cstdint>

namespace corvane::remote {

class FrameWatch {
 public:
  // Takes the next bytes of the stream; false once an unmasked frame has begun.
  bool feed(const char* bytes, size_t size);

 private:
  enum class Stage { Head, Length, Mask, Payload };
  Stage stage_ = Stage::Head;
  unsigned char head_[8] = {};
  size_t have_ = 0;       // bytes of the current header piece so far
  size_t need_ = 2;       // bytes the current piece takes
  uint64_t payload_ = 0;  // payload bytes still to skip
  bool unmasked_ = false;
};

}  // namespace corvane::remote
