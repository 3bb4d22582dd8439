// SPDX-License-Identifier: MIT
#pragma once
// What the line itself lost. The kernel counts received bytes it had to drop (its receive buffer
// was full: the component read too slowly) and bytes the UART lost before the kernel saw them;
// a pseudo-terminal counts nothing. The component turns a rise of either count into the
// receive overflow (1008) or the overrun (1006) notification.

#include <cstdint>
#include <functional>
#include <optional>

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

// The reader in force.
std::optional<LineLosses> readLineLosses(int fd);

}  // namespace corvane::comm
