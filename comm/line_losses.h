// SPDX-License-Identifier: MIT
#pragma once
// What the line itself lost. The kernel counts received bytes it had to drop (its receive buffer
// was full: the component read too slowly) and bytes the UART lost before the kernel saw them;
// a pseudo-terminal counts nothing. The component turns a rise of either count into the
// receive overflow (1008) or the overrun (1006) notification.

#include <cstdint>
#include <functional>
#include <optional>

#include "automation/export.h"

namespace corvane::comm {

struct LineLosses {
  uint64_t bufferOverruns = 0;    // dropped for want of room in the kernel's receive buffer
  uint64_t hardwareOverruns = 0;  // lost in the UART
};

// The counts of the open device `fd`, or nothing when the driver keeps none.
using LineLossReader = std::function<std::optional<LineLosses>(int fd)>;

// The driver's counters (TIOCGICOUNT).
std::optional<LineLosses> kernelLineLosses(int fd);

// Replaces the reader every component of this process uses from now on; an empty
// one restores the driver's. Returns the previous one. For tests: a pseudo-terminal never loses
// a byte, and this is how the overflow notification and the control's reaction to it stay tested.
LineLossReader setLineLossReader(LineLossReader reader);

// The reader in force, plus what corvane_testing_add_line_losses added.
std::optional<LineLosses> readLineLosses(int fd);

}  // namespace corvane::comm

// The same seam for a test on the far side of dlopen (a host that creates the control by
// ProgID and reaches this through dlsym): adds to the counts every component of the process
// reads from now on, as if the line had lost bytes.
extern "C" CORVANE_EXPORT void corvane_testing_add_line_losses(uint64_t bufferOverruns,
                                                               uint64_t hardwareOverruns);
