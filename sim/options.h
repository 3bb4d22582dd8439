// SPDX-License-Identifier: MIT
// corvane-sim's command line: what the user asks the simulator to be.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "responder.h"

namespace corvane::sim {

struct Options {
  std::string lineup;
  std::uint32_t seed = 1;
  double speed = 1.0;
  bool realPace = true;
  bool garbage = false;
  unsigned cutEvery = 0;
  std::optional<unsigned long> hangupAfter;
  std::string link;
  bool log = false;
  bool stdinExit = false;
  bool reannounce = false;
  bool fatalUnknown = false;
  std::string radioId = ResponderOptions{}.radioId;
  double timeEvery = 1.0;
  std::string replay;
};

// Reads the command line; shows the help or a usage error and exits where it must.
Options parseOptions(int argc, char** argv);

}  // namespace corvane::sim
