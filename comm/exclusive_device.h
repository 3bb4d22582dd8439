// SPDX-License-Identifier: MIT
#pragma once
// Opening a serial device for one user at a time, whatever name it is opened by.
//
// One device has many names: /dev/ttyUSB0, its /dev/serial/by-id link, a link of the user's
// own. Lock files named after a path keep out only those who use the same path, and a lock
// file in a folder every user may write can be planted there by anyone (a FIFO that hangs its
// reader, a file naming a made-up holder), left behind by a killed holder that nobody else may
// remove, or moved to another folder when the usual one is missing. So the lock is the open
// device itself: flock() on its own descriptor, and no file is written anywhere. It drops
// when the descriptor closes, however its process ends.
//
// What that lock meets, exactly: flock is advisory and keyed to the device node's inode. It
// keeps out every opener that takes the same lock on the same node (this program's other
// controls, pyserial's exclusive=True, serialport-rs), by whatever name and link it opens the
// node, from any mount namespace that sees that node (a bind mount shows the same inode). It
// does not keep out a program that opens the device without taking the lock (a plain open,
// stty, a terminal that keeps only lock files), nor one that opens it through another node of
// the same device (made with mknod, or a container's --device), which is another inode.
//
// Other serial programs (terminals on QSerialPort) hold a device with the kernel's exclusive
// mode, which turns away everyone but root; a device found in that mode is in use for root
// too, and the holder is named where this user can see it. That mode is not set here: it
// outlives a holder that is killed while another keeps the device open (a pseudo-terminal's
// far end, the simulator), and would keep everyone out; such a leftover is told as one.
//
// Only serial lines are taken: this program's own terminal (by /dev/tty or its own name), the
// console, virtual consoles and the pseudo-terminal multiplexer are refused before anything
// is set on them.

#include <string>

namespace corvane::comm {

class ExclusiveDevice {
 public:
  ExclusiveDevice() = default;
  ~ExclusiveDevice() { close(); }
  ExclusiveDevice(ExclusiveDevice&& other) noexcept;
  ExclusiveDevice& operator=(ExclusiveDevice&& other) noexcept;
  ExclusiveDevice(const ExclusiveDevice&) = delete;
  ExclusiveDevice& operator=(const ExclusiveDevice&) = delete;

  // Opens the terminal device `path` names (following links) for reading and writing, without
  // blocking, and takes it for this descriptor alone. Fails with a Failure: 8013 when another
  // holds it (naming the holder's process where the system tells it, or this program, or
  // saying that a leftover exclusive mode keeps it), 8011 without permission (naming what
  // would let this user in: the folder on the way that stops it, the group to join, or the
  // owner), 8010 when it does not exist, 8014 when it is no serial line or cannot be opened
  // for another reason.
  static ExclusiveDevice open(const std::string& path);

  int fd() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // Gives the device up: descriptor closed, lock dropped.
  void close();

 private:
  int fd_ = -1;
};

}  // namespace corvane::comm
