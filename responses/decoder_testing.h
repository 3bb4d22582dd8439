// SPDX-License-Identifier: MIT
#pragma once
// Helpers for the decoder tests: frames as token lists, a live control with a recorder, and
// checks for pieces that may still be pending on this branch.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "automation/failure.h"
#include "control/xmcontrol_internal.h"
#include "convert/hexascint.h"
#include "responses/handlers.h"
#include "tests/support/recorder.h"
#include "time/modtime.h"

namespace corvane::testing {

// The token list of a completed frame with this payload hex ("80 00 21"): header, length,
// payload and the empty last element.
inline TokenList frameTokens(std::string_view payloadHex) {
  TokenList payload;
  if (!payloadHex.empty()) {
    size_t start = 0;
    while (true) {
      size_t space = payloadHex.find(' ', start);
      payload.emplace_back(payloadHex.substr(start, space - start));
      if (space == std::string_view::npos) break;
      start = space + 1;
    }
  }
  char length[8];
  std::snprintf(length, sizeof length, "%02X %02X", unsigned(payload.size() >> 8),
                unsigned(payload.size() & 0xFF));
  TokenList tokens = {"5A", "A5", std::string(length, 2), std::string(length + 3, 2)};
  tokens.insert(tokens.end(), payload.begin(), payload.end());
  tokens.emplace_back();
  return tokens;
}

// The hex of a text's characters, padded with `pad` bytes to `width` when width is given.
inline std::string hexOf(std::string_view text, size_t width = 0, unsigned char pad = ' ') {
  std::string out;
  auto add = [&](unsigned char c) {
    char piece[4];
    std::snprintf(piece, sizeof piece, "%02X", c);
    if (!out.empty()) out += ' ';
    out += piece;
  };
  for (char c : text) add(static_cast<unsigned char>(c));
  for (size_t i = text.size(); i < width; ++i) add(pad);
  return out;
}

// `count` copies of one byte's hex.
inline std::string repeatByte(const char* hex, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += (i ? " " : "") + std::string(hex);
  return out;
}

// An instance made live, with every event it raises recorded.
class LiveControl {
 public:
  LiveControl() {
    control.advise(&recorder);
    gXMControl = &control;
  }
  ~LiveControl() {
    gXMControl = nullptr;
    control.unadvise(&recorder);
  }
  LiveControl(const LiveControl&) = delete;
  LiveControl& operator=(const LiveControl&) = delete;

  // The one event of this name; fails the test when there is not exactly one.
  std::vector<Variant> only(const std::string& name) const {
    auto found = recorder.named(name);
    EXPECT_EQ(found.size(), 1u) << name;
    return found.empty() ? std::vector<Variant>{} : found.front().params;
  }
  std::vector<std::string> reportSources() const { return recorder.errorSources(); }

  XMControl control;
  EventRecorder recorder;
};

// Two values are the same when type and value agree; compared by their readable form.
#define EXPECT_VARIANT(actual, expected) EXPECT_EQ(debugString(actual), debugString(expected))

}  // namespace corvane::testing
