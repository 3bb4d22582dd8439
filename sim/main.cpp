// SPDX-License-Identifier: MIT
// corvane-sim: a pseudo-terminal that answers like a freshly attached receiver.
#include "options.h"
#include "simulator.h"

int main(int argc, char** argv) {
  return corvane::sim::runSimulator(corvane::sim::parseOptions(argc, argv));
}
