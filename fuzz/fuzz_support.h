// SPDX-License-Identifier: MIT
#pragma once
// What every fuzz target needs: a live control with a sink that reads every value it is given.

#include <cstddef>
#include <cstdint>
#include <string>

#include "automation/variant.h"
#include "control/xmcontrol_internal.h"

namespace corvane::fuzzing {

// The live control of this process, created once, with a sink connected and its splash off.
XMControl& liveControl();

// A core application for the targets that run the event loop (no widgets: nothing here shows
// a window, and a GUI application's font cache would read as a leak).
void ensureEventLoop();

// Reads and drops what a control sent to a pseudo-terminal's far end (non-blocking), so that
// what one input sends never fills the terminal for the next.
void drainFarEnd(int fd);

// Reads bytes off the front of the input.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return size_ == 0; }
  uint8_t byte();
  std::string text(size_t maxLength);
  std::string rest();
  double real();
  Variant variant();

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace corvane::fuzzing
