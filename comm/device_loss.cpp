// SPDX-License-Identifier: MIT
#include "comm/device_loss.h"

#include <poll.h>

namespace corvane::comm {

// Judges device loss from poll()'s immediate answer and a count of failed reads.
bool hungUp(int fd) {
  if (fd < 0) return true;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return false;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool LossJudge::gone(PortFault fault, int fd) {
  switch (fault) {
    case PortFault::Read:
    case PortFault::Resource:
      // A hang-up answers first, leaving the count untouched; otherwise the fourth failure
      // decides.
      return hungUp(fd) || ++readFailures_ >= kReadFailuresBeforeGone;
  }
  return false;
}

}  // namespace corvane::comm
