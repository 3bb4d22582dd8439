// SPDX-License-Identifier: MIT
#pragma once
// Traffic as a receiver sends it, for tests, benchmarks and fuzz seeds: the simulator's replies
// to a host that powers up, tunes, asks about channels and follows one, and line noise that
// the receive rules can never take for part of a frame.

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace corvane::testing {

// The payloads (code byte first) of a session's replies; none holds the header pair.
std::vector<std::string> receiverReplies();

// `count` random bytes in which 0x5A is never followed by 0xA5, also not across the end of
// `stream`, appended to it. Sent after a complete frame, they never change what is delivered.
void appendNoise(std::string& stream, std::mt19937& rng, size_t count);

}  // namespace corvane::testing
