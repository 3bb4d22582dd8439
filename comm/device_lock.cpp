// SPDX-License-Identifier: MIT
#include "comm/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "automation/failure.h"
#include "comm/mscomm.h"

namespace corvane::comm {
namespace {

// The first folder of the usual ones that we may write in; every user of a device looks in
// the same one, as long as the system keeps them all writable (/run/lock is, on Debian).
std::string lockFolder() {
  for (const char* folder : {"/run/lock", "/var/lock", "/tmp"})
    if (::access(folder, W_OK | X_OK) == 0) return folder;
  return "/tmp";
}

std::string holderOf(int fd) {
  char text[32] = {};
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return "another program";
  long pid = std::strtol(text, nullptr, 10);
  return pid > 0 ? "process " + std::to_string(pid) : "another program";
}

}  // namespace

std::string deviceLockFile(dev_t device) {
  return lockFolder() + "/LCK.corvane." + std::to_string(major(device)) + "." +
         std::to_string(minor(device));
}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), file_(std::move(other.file_)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    file_ = std::move(other.file_);
  }
  return *this;
}

DeviceLock DeviceLock::acquire(const std::string& path) {
  struct stat device {};
  if (::stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return {};
  const std::string file = deviceLockFile(device.st_rdev);
  // The holder removes the file as it lets go; a file removed between our open and our hold
  // is no longer the lock, so then we try again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // Left by a user whose file we may not write: holding needs reading only.
    if (fd < 0 && errno == EACCES) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
      throw Failure(commError::kOpenFailed, "Cannot open " + path + ": cannot lock it in " + file +
                                                ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int why = errno;
      std::string holder = holderOf(fd);
      ::close(fd);
      if (why == EWOULDBLOCK)
        throw Failure(commError::kPortInUse,
                      "Cannot open " + path + ": the port is in use by " + holder);
      throw Failure(commError::kOpenFailed,
                    "Cannot open " + path + ": cannot lock " + file + ": " + std::strerror(why));
    }
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && ::stat(file.c_str(), &named) == 0 &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
      // Ten digits and a newline, as serial lock files have always named their holder.
      char pid[16];
      int n = std::snprintf(pid, sizeof pid, "%10ld\n", static_cast<long>(::getpid()));
      if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid, n, 0) != n) {
        // A file we cannot write still locks; only its holder's name stays stale.
      }
      DeviceLock lock;
      lock.fd_ = fd;
      lock.file_ = file;
      return lock;
    }
    ::close(fd);
  }
  throw Failure(commError::kOpenFailed,
                "Cannot open " + path + ": its lock " + file + " keeps changing under us");
}

void DeviceLock::release() {
  if (fd_ < 0) return;
  // Removed while still held, so that nobody takes a file that is about to vanish.
  ::unlink(file_.c_str());
  ::close(fd_);
  fd_ = -1;
  file_.clear();
}

}  // namespace corvane::comm
