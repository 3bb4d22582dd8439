// SPDX-License-Identifier: MIT
// The simulator's engine: one pseudo-terminal that answers as a receiver, or as a recorded one.
#pragma once

#include "options.h"

namespace corvane::sim {

// Loads what the options name, opens the device, prints its path and answers until told to
// end; returns the program's exit status.
int runSimulator(const Options& options);

}  // namespace corvane::sim
