// SPDX-License-Identifier: MIT
#include "qt/receiver_testing.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>
#include <stdexcept>

namespace corvane::qt::testing {

// Starts and ends corvane-sim as a child process, and opens a pseudo-terminal whose far end the
// test plays by hand. Simulator's constructor returns only once its link leads somewhere, so
// link() can be opened at once, and the destructor ends the process through unplug(). SilentPty
// keeps both ends open: read() and write() work on the master, while path() names the slave for
// others to open.
Simulator::Simulator(QStringList extra, QString link) {
  link_ = link.isEmpty() ? dir_.filePath(QStringLiteral("com")) : link;
  QStringList args{QStringLiteral("--pace"),      QStringLiteral("fast"),
                   QStringLiteral("--lineup"),    QStringLiteral(CORVANE_SIM_LINEUP),
                   QStringLiteral("--link"),      link_,
                   QStringLiteral("--stdin-exit")};
  args << extra;
  process_.setStandardOutputFile(QProcess::nullDevice());
  process_.start(QStringLiteral(CORVANE_SIM_PROGRAM), args);
  if (!process_.waitForStarted()) throw std::runtime_error("corvane-sim did not start");
  // isSymLink() also holds for a dangling link; exists() follows it, so both together mean the
  // target is there too.
  if (!waitFor([&] { return QFileInfo(link_).isSymLink() && QFileInfo::exists(link_); }))
    throw std::runtime_error("corvane-sim made no link");
}

Simulator::~Simulator() {
  unplug();
}

void Simulator::unplug() {
  // Makes a second call harmless, as when the destructor runs after a test's own unplug().
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(5000)) process_.kill();
  // Collects the process after kill() as well; one that has already finished returns at once.
  process_.waitForFinished(5000);
}

SilentPty::SilentPty() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
    throw std::runtime_error("no pseudo-terminal");
  path_ = QString::fromLocal8Bit(::ptsname(master_));
  // Held open in raw mode, so that the line stays raw for the Receiver's every opening.
  slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios raw{};
  ::tcgetattr(slave_, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave_, TCSANOW, &raw);
}

SilentPty::~SilentPty() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

QByteArray SilentPty::read(int count, std::chrono::milliseconds timeout) {
  QByteArray got;
  waitFor(
      [&] {
        // The master is non-blocking, so the inner loop drains what is there and hands back to the
        // event loop. The result may hold more than `count` bytes, or fewer after a timeout.
        char buffer[256];
        ssize_t n;
        while ((n = ::read(master_, buffer, sizeof buffer)) > 0) got.append(buffer, n);
        return got.size() >= count;
      },
      timeout);
  return got;
}

void SilentPty::write(const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
    if (n > 0) {
      // A write may take only part of the bytes; the next one goes on from here.
      done += n;
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      throw std::runtime_error("write to pseudo-terminal");
    } else {
      // The terminal's buffer is full or a signal came: wait up to 50 ms for room, then try again.
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 50);
    }
  }
}

}  // namespace corvane::qt::testing
