// SPDX-License-Identifier: MIT
#include "tests/support/receiver_traffic.h"

#include "lineup.h"
#include "responder.h"

namespace corvane::testing {

// Plays a fixed session against a simulated receiver and collects its replies in order: first
// those to each command, then those that song time brings.
std::vector<std::string> receiverReplies() {
  sim::Responder receiver(sim::loadLineup(CORVANE_SIM_LINEUP), sim::ResponderOptions{});
  const std::vector<std::vector<int>> commands = {{0x00, 0x10, 0x10, 0x10, 0x01},
                                                  {0x10, 0x02, 0x14, 0x00, 0x00, 0x01},
                                                  {0x25, 0x08, 0x14, 0x00},
                                                  {0x25, 0x09, 0x14, 0x00},
                                                  {0x22, 0x14},
                                                  {0x13, 0x01},
                                                  {0x31},
                                                  {0x70, 0x05},
                                                  {0x43},
                                                  {0x50, 0x14, 0x01, 0x01, 0x01, 0x01}};
  std::vector<std::string> replies;
  double now = 0;
  // Every command is handled at time 0; the clock moves only in the loop below.
  for (const auto& c : commands) {
    std::string command(c.begin(), c.end());
    for (auto& r : receiver.handle(command, now)) replies.push_back(std::move(r));
  }
  // The increment comes before the call, so songTime sees the times 1 to 8.
  for (int i = 0; i < 8; ++i)
    for (auto& r : receiver.songTime(now += 1)) replies.push_back(std::move(r));
  return replies;
}

void appendNoise(std::string& stream, std::mt19937& rng, size_t count) {
  // Starts from the stream's last byte, so a trailing 0x5A is not completed into a header by the
  // first noise byte. An empty stream sets no restriction.
  int prev = stream.empty() ? 0 : static_cast<unsigned char>(stream.back());
  for (size_t i = 0; i < count; ++i) {
    int b;
    // Only an 0xA5 right after 0x5A is drawn again, so the number of draws from `rng` can exceed
    // `count`.
    do b = static_cast<int>(rng() & 0xFF);
    while (prev == 0x5A && b == 0xA5);
    stream.push_back(static_cast<char>(b));
    prev = b;
  }
}

}  // namespace corvane::testing
