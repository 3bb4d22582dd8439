// SPDX-License-Identifier: MIT
#include "tests/support/pty_peer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "tests/support/qt_app.h"

namespace corvane::testing {
namespace {

// Opens a pseudo-terminal pair, names its slave side in an environment variable for the port to
// open, and carries bytes through the non-blocking master side. Waits mostly run the Qt event
// loop, because the port under test may live on this same thread and can only read or send while
// the loop turns.
[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

using Clock = std::chrono::steady_clock;

}  // namespace

PtyPeer::PtyPeer(int16_t port) : port_(port), variable_("CORVANE_COM" + std::to_string(port)) {
  ensureQtApp();
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0) fail("posix_openpt");
  // The slave can't be opened until the master has been granted and unlocked.
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("unlockpt");
  devicePath_ = ::ptsname(master_);
  slave_ = ::open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (slave_ < 0) fail("open pty slave");
  // Raw mode turns off echo and newline translation; with echo on, bytes written towards the port
  // would come back as if the port had sent them.
  termios raw{};
  ::tcgetattr(slave_, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave_, TCSANOW, &raw);
  // Copied before setenv replaces it; the flag tells a variable that was unset from one that was
  // set but empty.
  if (const char* previous = std::getenv(variable_.c_str())) {
    hadPrevious_ = true;
    previous_ = previous;
  }
  ::setenv(variable_.c_str(), devicePath_.c_str(), 1);
}

PtyPeer::~PtyPeer() {
  hangUp();
  if (hadPrevious_)
    ::setenv(variable_.c_str(), previous_.c_str(), 1);
  else
    ::unsetenv(variable_.c_str());
}

size_t PtyPeer::waitingAtPort() const {
  int n = 0;
  if (slave_ < 0 || ::ioctl(slave_, TIOCINQ, &n) != 0) return 0;
  return static_cast<size_t>(n);
}

bool PtyPeer::writeAll(std::string_view bytes) {
  if (master_ < 0) throw std::logic_error("PtyPeer::write after hangUp");
  bool ranLoop = false;
  while (!bytes.empty()) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      fail("write to pty");
    } else {
      // The terminal is full, and sleeping would not help if the reader is on this thread; running
      // the loop lets the port make room.
      spinFor(std::chrono::milliseconds(2));
      ranLoop = true;
    }
  }
  return ranLoop;
}

void PtyPeer::send(std::string_view bytes) {
  writeAll(bytes);
}

void PtyPeer::write(std::string_view bytes) {
  // Taken before writing, so bytes already queued count too: 3 waiting and 2 new means waiting for
  // 5.
  const size_t expected = waitingAtPort() + bytes.size();
  // Once the loop has run, the port may have read some of the bytes, and the expected count might
  // never be reached.
  if (writeAll(bytes)) return;
  // The terminal layer hands bytes over asynchronously; wait until they have all landed.
  auto end = Clock::now() + std::chrono::seconds(30);
  // Sleeps instead of spinning the loop, which would let the port consume the bytes being counted.
  while (waitingAtPort() < expected && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  // A test that counts on the bytes arriving together would otherwise test something else.
  if (const size_t waiting = waitingAtPort(); waiting < expected)
    ADD_FAILURE() << "PtyPeer::write: " << waiting << " of " << expected
                  << " bytes wait at the port after 30 s";
}

std::string PtyPeer::read(size_t count, std::chrono::milliseconds timeout) {
  std::string got;
  drain(got);
  if (got.size() < count)
    spinUntil(
        [&] {
          drain(got);
          return got.size() >= count;
        },
        timeout);
  return got;
}

std::string PtyPeer::readFor(std::chrono::milliseconds duration) {
  std::string got;
  auto end = Clock::now() + duration;
  spinUntil(
      [&] {
        drain(got);
        return Clock::now() >= end;
      },
      duration + std::chrono::seconds(1));
  // Picks up what arrived after the last check.
  drain(got);
  return got;
}

void PtyPeer::drain(std::string& into) {
  if (master_ < 0) return;
  char buffer[4096];
  while (true) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    // Ends on an empty queue as well as on end of file or an error.
    if (n <= 0) return;
    into.append(buffer, static_cast<size_t>(n));
  }
}

void PtyPeer::hangUp() {
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  // Marks both ends closed, so the destructor's second call does nothing.
  master_ = slave_ = -1;
}

}  // namespace corvane::testing
