// SPDX-License-Identifier: MIT
// Byte streams through the receive path, one byte per notification as the port delivers them.
// Every input starts from the initial receive state, so that a finding replays alone.
#include "automation/failure.h"
#include "fuzz/fuzz_support.h"
#include "link/incoming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane::fuzzing::liveControl();
  corvane::modIncommingProcessor::resetReceiveStateForTesting();
  for (size_t i = 0; i < size; ++i) {
    try {
      corvane::modIncommingProcessor::ProcessIncoming(std::string(1, static_cast<char>(data[i])));
    } catch (const corvane::Failure&) {
      // The OnComm handler reports these and takes the next byte.
    }
  }
  return 0;
}
