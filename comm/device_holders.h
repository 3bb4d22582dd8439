// SPDX-License-Identifier: MIT
#pragma once
// Who holds a device: the process with a flock() on its node (by the kernel's table of
// locks), and the other processes that have it open (by each one's table of descriptors).
// Plain POSIX and /proc, shared by the exclusive opening of a device and the Qt layer's list
// of devices.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace corvane::comm {

// The process holding a flock() on the inode `node`, or 0.
pid_t flockHolder(const struct stat& node);

// The short name the kernel keeps of a process (its comm), or empty.
std::string processName(pid_t pid);

// The other processes that have the device `node` open, but a pseudo-terminal's far end (a
// process that holds its master too, as the simulator does); `unseen` when some tables could
// not be read (other users' processes, without root).
struct Openers {
  std::vector<pid_t> pids;
  bool unseen = false;
};
Openers otherOpeners(const struct stat& node);

}  // namespace corvane::comm
