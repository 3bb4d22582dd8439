// SPDX-License-Identifier: MIT
// The simulator's side of the line: its line-up parser over a line-up text, its frame decoder
// over what a host sends, and its responder over every command decoded, at any song clock.
#include <cmath>
#include <sstream>

#include "frame.h"
#include "fuzz/fuzz_support.h"
#include "lineup.h"
#include "responder.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const sim::Lineup fallback = [] {
    std::istringstream text(
        "channel 1 | Preview | Info\nsong A | B | 30\nchannel 25 | Rock | Rock | premium\n"
        "song C | D | 510\n");
    return sim::readLineup(text, "fallback");
  }();
  fuzzing::Input in(data, size);
  sim::Lineup lineup = fallback;
  if (in.byte() & 1) {
    std::istringstream text(in.text(255));
    try {
      lineup = sim::readLineup(text, "fuzz");
    } catch (const sim::LineupError&) {
    }
  }
  sim::ResponderOptions options;
  options.fatalOnUnknown = in.byte() & 1;
  sim::Responder responder(lineup, options);
  sim::FrameDecoder decoder;
  double now = 0;
  size_t answered = 0;
  while (!in.empty()) {
    const uint8_t step = in.byte();
    now += (step & 0x0F) * 7.5;
    if (step & 0x10) now = in.real();
    if (!std::isfinite(now) || std::fabs(now) > 1e9) now = 0;
    for (const sim::DecodedItem& item : decoder.feed(in.text(64))) {
      if (item.kind != sim::DecodedItem::Kind::Frame) continue;
      for (const std::string& reply : responder.handle(item.bytes, now))
        answered += sim::encodeFrame(reply).size();
    }
    for (const std::string& reply : responder.tick(now)) answered += reply.size();
    for (const std::string& reply : responder.songTime(now)) answered += reply.size();
    (void)responder.untilSongChange(now);
  }
  return answered == SIZE_MAX;
}
