// SPDX-License-Identifier: MIT
#pragma once
// Exclusive use of a serial device, whatever name it is opened by.
//
// One device has many names: /dev/ttyUSB0, its /dev/serial/by-id link, a link of the user's
// own. The kernel's exclusive mode does not stop root, and lock files named after the path
// given keep out only those who use the same path. So the lock is keyed by the device number
// itself: a file in the system's lock folder named for the device's major and minor number,
// held with flock(). The kernel drops the hold when its process dies, however it dies, so a
// lock left behind by a dead process is simply taken over; the file names the holder's
// process for the "in use" description. A second component of the same process opens the
// file once more and is refused like any other program.

#include <sys/types.h>

#include <string>

namespace corvane::comm {

class DeviceLock {
 public:
  DeviceLock() = default;
  ~DeviceLock() { release(); }
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

  // Takes the device `path` names, following links. Fails (Failure 8013) when another holds
  // it, naming `path` and the holder; a path that is no character device is not locked.
  static DeviceLock acquire(const std::string& path);

  bool held() const { return fd_ >= 0; }
  void release();

 private:
  int fd_ = -1;
  std::string file_;
};

// The lock file of the character device numbered `device`.
std::string deviceLockFile(dev_t device);

}  // namespace corvane::comm
