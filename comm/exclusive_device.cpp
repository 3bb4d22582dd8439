// SPDX-License-Identifier: MIT
#include "comm/exclusive_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "automation/errors.h"
#include "automation/failure.h"
#include "comm/device_holders.h"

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

// The first folder on the way to `path` that this user may not pass, or nothing.
std::optional<std::string> closedFolder(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::access(folder.c_str(), X_OK) != 0 && errno == EACCES) return folder;
  }
  return std::nullopt;
}

std::string ownerName(uid_t uid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

std::string groupName(gid_t gid) {
  struct group entry {};
  struct group* found = nullptr;
  char buffer[4096];
  if (::getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->gr_name;
  return std::to_string(gid);
}

std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// What would let this user in, since the system's reason alone does not say: a folder on the
// way that it may not pass (of the name given, or of where its links lead), the group the
// device lets in, or else its owner.
Failure permissionDenied(const std::string& path) {
  const std::string denied = "Cannot open " + path + ": " + systemReason(EACCES) + " (";
  std::optional<std::string> folder = closedFolder(path);
  if (!folder)
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      folder = closedFolder(real);
      std::free(real);
    }
  struct stat info {};
  if (folder && ::stat(folder->c_str(), &info) == 0)
    return Failure(err::kPermissionDenied, denied + "the folder " + *folder +
                                               " does not let this user through: it belongs to " +
                                               ownerName(info.st_uid) + " and has mode " +
                                               modeText(info.st_mode) + ")");
  if (::stat(path.c_str(), &info) != 0)
    return Failure(err::kPermissionDenied, denied.substr(0, denied.size() - 2));
  constexpr mode_t kGroupAccess = S_IRGRP | S_IWGRP;
  if ((info.st_mode & kGroupAccess) == kGroupAccess) {
    const std::string name = groupName(info.st_gid);
    return Failure(err::kPermissionDenied, denied + "join the group " + name +
                                               ": sudo usermod -aG " + name +
                                               " $USER, then log in again)");
  }
  constexpr mode_t kOwnerAccess = S_IRUSR | S_IWUSR;
  const std::string mode = modeText(info.st_mode);
  if ((info.st_mode & kOwnerAccess) == kOwnerAccess)
    return Failure(err::kPermissionDenied,
                   denied + "it lets in only its owner " + ownerName(info.st_uid) + ", mode " +
                       mode + ": open it as that user, or give it a group with a udev rule)");
  return Failure(err::kPermissionDenied,
                 denied + "its mode " + mode +
                     " lets nobody in: change the mode, or give it a group with a udev rule)");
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

// The kernel's exclusive mode keeps everyone but root out; it outlives its holder while
// anyone else (a pseudo-terminal's far end) keeps the device, and then nobody holds it.
Failure inExclusiveMode(const std::string& path, const struct stat& node) {
  const std::string cannot = "Cannot open " + path + ": ";
  const pid_t locker = flockHolder(node);
  if (locker != 0 && locker != ::getpid())
    return inUse(path, node, ", which holds it in exclusive mode");
  const Openers others = otherOpeners(node);
  if (!others.pids.empty()) {
    std::string named;
    for (pid_t pid : others.pids) {
      const std::string name = processName(pid);
      named += (named.empty() ? "process " : ", process ") + std::to_string(pid) +
               (name.empty() ? "" : " (" + name + ")");
    }
    return Failure(err::kPortInUse,
                   cannot + "the port is in use by " + named +
                       (others.pids.size() == 1 ? ", which holds it in exclusive mode"
                                                : "; one of them holds it in exclusive mode"));
  }
  if (!others.unseen)
    return Failure(err::kPortInUse,
                   cannot +
                       "the device is still in exclusive mode though nobody holds it (a "
                       "program set it and ended while the device stayed open; it clears "
                       "when the device is closed everywhere or plugged in again)");
  return Failure(err::kPortInUse, cannot +
                                      "the port is in exclusive mode: another program holds it, "
                                      "or one that ended left it so while the device stayed open");
}

// What is a terminal but no serial line: this program's own terminal, by any name, the
// console, a virtual console, and the multiplexer that makes pseudo-terminals. Setting one up
// would take over a person's screen and keyboard, and from a background process group stop
// the program. A pseudo-terminal's slave side is a line (the simulator is one).
std::optional<std::string> notASerialLine(const struct stat& node) {
  const unsigned kind = major(node.st_rdev), number = minor(node.st_rdev);
  if (kind == 5 && number == 0) return "it is the program's own terminal (/dev/tty)";
  if (kind == 5 && number == 1) return "it is the system console";
  if (kind == 5 && number == 2) return "it is the multiplexer that makes pseudo-terminals";
  if (kind == 4 && number < 64) return "it is a virtual console";
  if (kind == 2) return "it is the master side of a pseudo-terminal";
  return std::nullopt;
}

Failure noSerialLine(const std::string& path, const std::string& what) {
  return Failure(err::kOpenFailed, "Cannot open " + path + ": " + what + ", not a serial line");
}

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
  // Refused before it is opened: opening the multiplexer makes a terminal, the console is
  // someone's, and without a controlling terminal /dev/tty reads as missing.
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && S_ISCHR(named.st_mode))
    if (std::optional<std::string> what = notASerialLine(named)) throw noSerialLine(path, *what);
  // Non-blocking: neither a missing carrier nor anything planted at the path can hold us.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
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
        if (::stat(path.c_str(), &node) == 0) throw inExclusiveMode(path, node);
        throw Failure(err::kPortInUse,
                      "Cannot open " + path + ": the port is in use by another program");
      default:
        throw Failure(err::kOpenFailed, "Cannot open " + path + ": " + systemReason(why));
    }
  }
  ExclusiveDevice device;
  device.fd_ = fd;
  struct stat node {};
  if (::fstat(fd, &node) != 0 || !S_ISCHR(node.st_mode) || !::isatty(fd))
    throw Failure(err::kOpenFailed, "Cannot open " + path + ": it is not a serial device");
  if (std::optional<std::string> what = notASerialLine(node)) throw noSerialLine(path, *what);
  pid_t session = 0;
  if (::ioctl(fd, TIOCGSID, &session) == 0 && session == ::getsid(0))
    throw noSerialLine(path, "it is this program's own terminal");
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    if (why == EWOULDBLOCK) throw inUse(path, node, "");
    throw Failure(err::kOpenFailed,
                  "Cannot open " + path + ": cannot lock it: " + systemReason(why));
  }
  int exclusive = 0;
  if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) throw inExclusiveMode(path, node);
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
