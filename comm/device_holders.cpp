// SPDX-License-Identifier: MIT
#include "comm/device_holders.h"

#include <dirent.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

namespace corvane::comm {
namespace {

// Stops at the first character that is no hex digit; text without any gives 0. "1e" gives 30.
unsigned hexField(std::string_view text) {
  unsigned value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return value;
}

// The number of the pseudo-terminal whose slave side `node` is, or -1 for any other device.
int ptyIndex(const struct stat& node) {
  // Linux gives pseudo-terminal slaves the majors 136 to 143, with 256 minors each: major 137,
  // minor 4 is index 260.
  const unsigned kind = major(node.st_rdev);
  if (kind < 136 || kind > 143) return -1;
  return static_cast<int>((kind - 136) * 256 + minor(node.st_rdev));
}

// Whether the descriptor `fd` of the process `folder` names is the master of pseudo-terminal
// `index` (the kernel tells it in the descriptor's fdinfo).
bool isMasterOf(const std::string& process, const char* fd, int index) {
  std::ifstream info(process + "/fdinfo/" + fd);
  std::string line;
  // If the descriptor or its process is already gone, nothing is read and the answer is false.
  while (std::getline(info, line))
    if (line.rfind("tty-index:", 0) == 0) return std::stoi(line.substr(10)) == index;
  return false;
}

}  // namespace

pid_t flockHolder(const struct stat& node) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "2: FLOCK  ADVISORY  WRITE 2039 00:1e:4 0 EOF"; waiters read "2: -> FLOCK ...".
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, where;
    // In a waiter's line the "->" lands in `kind`, so waiters are passed over and only holders
    // match.
    if (!(fields >> number >> kind >> mode >> access >> pid >> where) || kind != "FLOCK") continue;
    const size_t first = where.find(':'), second = where.find(':', first + 1);
    // Without any colon `first + 1` wraps to 0 and the second search fails too, so one test covers
    // both.
    if (second == std::string::npos) continue;
    const std::string_view w(where);
    unsigned long inode = 0;
    std::from_chars(where.data() + second + 1, where.data() + where.size(), inode);
    // The lock belongs to the node's inode, hence st_dev and not st_rdev. "00:1e:4" means major 0,
    // minor 30, inode 4: the device numbers are hex, the inode decimal.
    if (hexField(w.substr(0, first)) == major(node.st_dev) &&
        hexField(w.substr(first + 1, second - first - 1)) == minor(node.st_dev) &&
        inode == node.st_ino) {
      pid_t holder = 0;
      std::from_chars(pid.data(), pid.data() + pid.size(), holder);
      return holder;
    }
  }
  return 0;
}

std::string processName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  // For a process that has ended the read fails and the name stays empty.
  std::getline(comm, name);
  return name;
}

Openers otherOpeners(const struct stat& node) {
  Openers found;
  DIR* processes = ::opendir("/proc");
  // Reported as unseen, so that an empty list is not taken for "nobody has it open".
  if (!processes) return {{}, true};
  const pid_t self = ::getpid();
  const int index = ptyIndex(node);
  while (dirent* process = ::readdir(processes)) {
    pid_t pid = 0;
    const std::string_view name(process->d_name);
    // Only names that are a number to their last character are processes.
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ptr !=
            name.data() + name.size() ||
        pid == self)
      continue;
    const std::string folder = "/proc/" + std::string(name);
    DIR* descriptors = ::opendir((folder + "/fd").c_str());
    if (!descriptors) {
      // A process that ended since the listing fails with another error and hides nothing.
      if (errno == EACCES) found.unseen = true;
      continue;
    }
    bool opens = false, farEnd = false;
    while (dirent* descriptor = ::readdir(descriptors)) {
      struct stat file {};
      if (descriptor->d_name[0] == '.' ||
          ::stat((folder + "/fd/" + descriptor->d_name).c_str(), &file) != 0 ||
          !S_ISCHR(file.st_mode))
        continue;
      // Compares device numbers, so an opening through another node of the same device counts too.
      if (file.st_rdev == node.st_rdev) opens = true;
      // Masters opened through the multiplexer all show device 5:2; only fdinfo tells which
      // terminal each one drives.
      if (index >= 0 && file.st_rdev == makedev(5, 2) &&
          isMasterOf(folder, descriptor->d_name, index))
        farEnd = true;
    }
    ::closedir(descriptors);
    // Decided after the whole table, as the master may be listed after the slave; each process is
    // added once at most.
    if (opens && !farEnd) found.pids.push_back(pid);
  }
  ::closedir(processes);
  return found;
}

}  // namespace corvane::comm
