// SPDX-License-Identifier: MIT
// A capture file as anyone may hand it over: read it, and when it reads, replay it to the
// host's bytes that follow it in the input.
#include <sstream>
#include <string>

#include "comm/capture_format.h"
#include "replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  // Everything after a NUL byte is what the host sends.
  size_t split = input.find('\0');
  std::string host = split == std::string::npos ? std::string() : input.substr(split + 1);
  std::istringstream in(input.substr(0, split));
  try {
    corvane::sim::ReplayScript script(corvane::capture::readCapture(in, "fuzz"));
    for (size_t at = 0; at < host.size(); at += 7)
      script.feed(std::string_view(host).substr(at, 7));
    script.giveUp();
    script.greeting(0);
  } catch (const corvane::capture::Error&) {
  }
  return 0;
}
