// SPDX-License-Identifier: MIT
#include "qt/receiver_testing.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <stdexcept>

namespace corvane::qt::testing {

// Gives tests two far ends for a serial receiver: a simulator run as a child process behind a
// symbolic link, and a pseudo-terminal whose master side the test reads and writes by hand. The
// descriptors are nonblocking, and each wait goes through waitFor, whose condition does the
// reading itself. Where frames are wanted, the bytes gather in unread_ and takeFrame cuts whole
// frames from its front, so a frame split over several reads comes out intact. The simulator's
// link must exist before a SimulatorLine can open it, so the constructor returns only once it
// does.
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
  // isSymLink also holds for a dangling link, while exists follows the link; only both together
  // mean that the link is made and leads to a device.
  if (!waitFor([&] { return QFileInfo(link_).isSymLink() && QFileInfo::exists(link_); }))
    throw std::runtime_error("corvane-sim made no link");
}

Simulator::~Simulator() {
  unplug();
}

void Simulator::unplug() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  // The simulator gets five seconds to end by itself before it is killed. The wait after that
  // collects a killed process, so that a second unplug, such as the destructor's, finds NotRunning
  // and returns at once.
  if (!process_.waitForFinished(5000)) process_.kill();
  process_.waitForFinished(5000);
}

SilentPty::SilentPty() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
    throw std::runtime_error("no pseudo-terminal");
  path_ = QString::fromLocal8Bit(::ptsname(master_));
  // Held open in raw mode, so that the line stays raw for the Receiver's every opening.
  slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK);
  // Neither end goes to the programs a test starts beside it: one holding both would be
  // this terminal's far end, not another user of it.
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Without raw mode the terminal would echo bytes back to their writer and translate some, such
  // as 0x0D to 0x0A, inside a binary frame.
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
        char buffer[256];
        ssize_t n;
        while ((n = ::read(master_, buffer, sizeof buffer)) > 0) got.append(buffer, n);
        // The loop above drains whatever is there, so the result can be longer than `count`; after
        // a timeout it is shorter. Bytes that readFrame has already moved to unread_ are not part
        // of it.
        return got.size() >= count;
      },
      timeout);
  return got;
}

QByteArray SilentPty::readFrame(std::chrono::milliseconds timeout) {
  QByteArray frame;
  waitFor(
      [&] {
        char buffer[256];
        ssize_t n;
        while ((n = ::read(master_, buffer, sizeof buffer)) > 0) unread_.append(buffer, n);
        // Runs even when nothing new was read: a frame left over from an earlier read is returned
        // without waiting for more bytes.
        frame = takeFrame(unread_);
        return !frame.isEmpty();
      },
      timeout);
  return frame;
}

QByteArray takeFrame(QByteArray& bytes) {
  const qsizetype start = bytes.indexOf(QByteArray::fromHex("5AA5"));
  if (start < 0) {
    // The last byte may be a 5A whose A5 has not arrived yet, so it is kept for the next call.
    bytes = bytes.right(1);
    return {};
  }
  bytes.remove(0, start);
  if (bytes.size() < 4) return {};
  // The length is big-endian and counts the payload alone: 5A A5 00 02 gives 2, so the whole frame
  // takes 4 + 2 + 2 = 8 bytes.
  const int length = (uchar(bytes[2]) << 8) | uchar(bytes[3]);
  if (bytes.size() < 4 + length + 2) return {};
  QByteArray frame = bytes.left(4 + length + 2);
  bytes.remove(0, frame.size());
  return frame;
}

SimulatorLine::SimulatorLine(const QString& device) {
  fd_ = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) throw std::runtime_error("cannot open the simulator's device");
  termios raw{};
  ::tcgetattr(fd_, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(fd_, TCSANOW, &raw);
}

SimulatorLine::~SimulatorLine() {
  if (fd_ >= 0) ::close(fd_);
}

QByteArray SimulatorLine::ask(const QByteArray& command, std::chrono::milliseconds timeout) {
  // The code is the first payload byte, at index 4 behind the marker and length; a shorter command
  // has none to match a reply by.
  if (command.size() < 5) return {};
  for (qsizetype done = 0; done < command.size();) {
    const ssize_t n = ::write(fd_, command.constData() + done, size_t(command.size() - done));
    if (n > 0) {
      done += n;
    } else {
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 50);
    }
  }
  // The reply's code is the command's with the high bit set, but for the two system requests.
  const uchar code = uchar(command[4]);
  const uchar reply = code == 0x70 ? 0xE3 : code == 0x74 ? 0xE4 : uchar(code | 0x80);
  QByteArray frame;
  waitFor(
      [&] {
        char buffer[256];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) unread_.append(buffer, n);
        // Frames ahead of the reply are discarded; those behind it stay in unread_ for the next
        // ask.
        for (QByteArray f = takeFrame(unread_); !f.isEmpty(); f = takeFrame(unread_))
          if (f.size() > 4 && uchar(f[4]) == reply) {
            frame = f;
            return true;
          }
        return false;
      },
      timeout);
  return frame;
}

void SilentPty::write(const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
    if (n > 0) {
      done += n;
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      throw std::runtime_error("write to pseudo-terminal");
    } else {
      // The terminal's buffer is full or a signal interrupted the write: waits up to 50 ms for
      // room, then goes on from `done`.
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 50);
    }
  }
}

}  // namespace corvane::qt::testing
