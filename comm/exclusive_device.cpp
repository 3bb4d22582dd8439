// SPDX-License-Identifier: MIT
#include "comm/exclusive_device.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "automation/errors.h"
#include "automation/failure.h"

namespace corvane::comm {
namespace {

// Opens a terminal device without blocking, checks what was opened, takes a flock() on that same
// descriptor and then turns away a device found in exclusive mode. A refusal becomes a Failure
// whose description is put together by the helpers here, from the group database and the kernel's
// tables under /proc. The descriptor goes into its owning object before the first check, so a
// later throw closes it and drops the lock with it.
std::string systemReason(int error) {
  return std::strerror(error);
}

// Nearly always the user is not yet in the group the device belongs to: the description says
// which group to join, since the fix is otherwise hard to guess from the system's reason.
Failure permissionDenied(const std::string& path) {
  // Stays the answer when the device cannot be examined, its group has no entry, or its mode does
  // not give the group both read and write, as joining that group would then not help.
  std::string name = "dialout";
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 &&
      (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
    struct group entry {};
    struct group* found = nullptr;
    char buffer[4096];
    if (::getgrgid_r(info.st_gid, &entry, buffer, sizeof buffer, &found) == 0 && found)
      name = found->gr_name;
  }
  return Failure(err::kPermissionDenied, "Cannot open " + path + ": " + systemReason(EACCES) +
                                             " (join the group " + name + ": sudo usermod -aG " +
                                             name + " $USER, then log in again)");
}

// Text that is not hex gives 0, since from_chars leaves the value alone on failure.
unsigned hexField(std::string_view text) {
  unsigned value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return value;
}

// The process holding a flock() on the inode `node` (by the kernel's table of locks), or 0.
pid_t flockHolder(const struct stat& node) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "2: FLOCK  ADVISORY  WRITE 2039 00:1e:4 0 EOF"; waiters read "2: -> FLOCK ...".
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, where;
    // A waiter's extra "->" lands in kind, so its line is skipped and only locks really held are
    // considered.
    if (!(fields >> number >> kind >> mode >> access >> pid >> where) || kind != "FLOCK") continue;
    // In "00:1e:4" the colons are at 2 and 5, giving major 0, minor 0x1e and inode 4; the inode
    // alone is decimal. Without any colon, npos + 1 wraps to 0 and the second search fails too.
    const size_t first = where.find(':'), second = where.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string_view w(where);
    unsigned long inode = 0;
    std::from_chars(where.data() + second + 1, where.data() + where.size(), inode);
    // st_dev is the filesystem the node lives on, which is what the table lists; the serial
    // device's own number would be st_rdev.
    if (hexField(w.substr(0, first)) == major(node.st_dev) &&
        hexField(w.substr(first + 1, second - first - 1)) == minor(node.st_dev) &&
        inode == node.st_ino) {
      pid_t holder = 0;
      std::from_chars(pid.data(), pid.data() + pid.size(), holder);
      return holder;
    }
  }
  // Also the result when the table cannot be read; inUse() then names no process.
  return 0;
}

// Empty when the process has ended meanwhile, in which case inUse() gives its number alone.
std::string processName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Who holds the device `node`, for the "in use" description.
Failure inUse(const std::string& path, const struct stat& node, const std::string& otherwise) {
  const pid_t holder = flockHolder(node);
  // Two separate opens conflict under flock() even within one process, so the holder found may be
  // ourselves.
  if (holder == ::getpid())
    return Failure(err::kPortInUse, "Cannot open " + path +
                                        ": the port is in use in this program already (another "
                                        "control or component of this process holds it)");
  if (holder > 0) {
    const std::string name = processName(holder);
    return Failure(err::kPortInUse, "Cannot open " + path + ": the port is in use by process " +
                                        std::to_string(holder) +
                                        (name.empty() ? "" : " (" + name + ")"));
  }
  return Failure(err::kPortInUse,
                 "Cannot open " + path + ": the port is in use by another program" + otherwise);
}

constexpr const char* kExclusiveMode = ", which holds it in exclusive mode";

}  // namespace

ExclusiveDevice::ExclusiveDevice(ExclusiveDevice&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

ExclusiveDevice& ExclusiveDevice::operator=(ExclusiveDevice&& other) noexcept {
  // Assigning to itself would otherwise close the device and leave the object empty.
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ExclusiveDevice ExclusiveDevice::open(const std::string& path) {
  // Non-blocking: neither a missing carrier nor anything planted at the path can hold us.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, because the calls below may overwrite errno.
    const int why = errno;
    struct stat node {};
    switch (why) {
      case EACCES:
        throw permissionDenied(path);
      case ENOENT:
      case ENXIO:
      case ENODEV:
      case ENOTDIR:
        throw Failure(err::kNoSuchDevice, "Cannot open " + path + ": " + systemReason(why));
      case EBUSY:
        // The kernel's exclusive mode: the holder may be one of ours, which also sets it.
        if (::stat(path.c_str(), &node) == 0) throw inUse(path, node, kExclusiveMode);
        throw Failure(err::kPortInUse,
                      "Cannot open " + path + ": the port is in use by another program");
      default:
        throw Failure(err::kOpenFailed, "Cannot open " + path + ": " + systemReason(why));
    }
  }
  ExclusiveDevice device;
  device.fd_ = fd;
  struct stat node {};
  // Asks the descriptor, not the path, which may name something else by now. isatty() turns away
  // character devices such as /dev/null.
  if (::fstat(fd, &node) != 0 || !S_ISCHR(node.st_mode) || !::isatty(fd))
    throw Failure(err::kOpenFailed, "Cannot open " + path + ": it is not a serial device");
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    if (why == EWOULDBLOCK) throw inUse(path, node, "");
    throw Failure(err::kOpenFailed,
                  "Cannot open " + path + ": cannot lock it: " + systemReason(why));
  }
  // An open by root succeeds despite exclusive mode, so it is asked for here; if the query fails,
  // the device is treated as not exclusive.
  int exclusive = 0;
  if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive)
    throw Failure(err::kPortInUse, "Cannot open " + path +
                                       ": the port is in use by another program" + kExclusiveMode);
  return device;
}

void ExclusiveDevice::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  // Makes a second close() do nothing; the destructor would otherwise close a number that may
  // since belong to another file.
  fd_ = -1;
}

}  // namespace corvane::comm
