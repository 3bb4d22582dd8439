// SPDX-License-Identifier: MIT
#include "comm/serial_line.h"

#include <linux/serial.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "comm/exclusive_device.h"

namespace corvane::comm {
namespace {

std::string systemReason(int error) {
  return std::strerror(error);
}

speed_t speedOf(int32_t baud) {
  static constexpr std::pair<int32_t, speed_t> kSpeeds[] = {
      {50, B50},         {75, B75},         {110, B110},        {134, B134},
      {150, B150},       {200, B200},       {300, B300},        {600, B600},
      {1200, B1200},     {1800, B1800},     {2400, B2400},      {4800, B4800},
      {9600, B9600},     {19200, B19200},   {38400, B38400},    {57600, B57600},
      {115200, B115200}, {230400, B230400}, {460800, B460800},  {500000, B500000},
      {576000, B576000}, {921600, B921600}, {1000000, B1000000}};
  for (auto [rate, speed] : kSpeeds)
    if (rate == baud) return speed;
  return B0;
}

// The line settings and handshaking in termios' terms: raw bytes both ways, no echo, no
// translation, the receiver enabled and the modem lines ignored.
std::optional<termios> lineTermios(termios tio, const LineSettings& line, int32_t handshaking,
                                   std::string& why) {
  const speed_t speed = speedOf(line.baud);
  if (speed == B0) {
    why = "the system offers no baud rate " + std::to_string(line.baud);
    return std::nullopt;
  }
  if (line.stopBits == StopBits::OneAndHalf) {
    why = "the system offers no 1.5 stop bits";
    return std::nullopt;
  }
  ::cfmakeraw(&tio);
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  tio.c_cflag |= kSizes[std::clamp(line.dataBits, 5, 8) - 5];
  switch (line.parity) {
    case Parity::Even:
      tio.c_cflag |= PARENB;
      break;
    case Parity::Odd:
      tio.c_cflag |= PARENB | PARODD;
      break;
    case Parity::Mark:
      tio.c_cflag |= PARENB | PARODD | CMSPAR;
      break;
    case Parity::Space:
      tio.c_cflag |= PARENB | CMSPAR;
      break;
    case Parity::None:
      break;
  }
  if (line.stopBits == StopBits::Two) tio.c_cflag |= CSTOPB;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // 3 (both) is RTS/CTS here: it is the part that protects the receive buffer.
  if (handshaking == 1) tio.c_iflag |= IXON | IXOFF;
  if (handshaking == 2 || handshaking == 3) tio.c_cflag |= CRTSCTS;
  // With nothing waiting a read then fails with EAGAIN, and only a hang-up reads as 0 bytes.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  return tio;
}

// Runs `change` on the terminal settings with SIGTTOU held back: changing a terminal from a
// background process group stops the process until someone continues it. Only the program's
// own terminal does that, and it is refused at open; this keeps a terminal it came to have
// since from ever stopping it.
int withoutTerminalStop(int fd, const termios& to) {
  sigset_t stop, before;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &stop, &before);
  const int result = ::tcsetattr(fd, TCSANOW, &to);
  const int why = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = why;
  return result;
}

// Applies the settings to the open device; the reason when it refuses them. A device may take
// the call and keep what it can do instead (a pseudo-terminal stays 8 bits without parity):
// read back, that is a refusal too.
std::optional<std::string> applyLine(int fd, const LineSettings& line, int32_t handshaking) {
  termios now{};
  if (::tcgetattr(fd, &now) != 0) return systemReason(errno);
  std::string why;
  std::optional<termios> wanted = lineTermios(now, line, handshaking, why);
  if (!wanted) return why;
  if (withoutTerminalStop(fd, *wanted) != 0) return systemReason(errno);
  termios got{};
  if (::tcgetattr(fd, &got) != 0) return systemReason(errno);
  constexpr tcflag_t kLine = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
  if ((got.c_cflag & kLine) != (wanted->c_cflag & kLine) ||
      ::cfgetospeed(&got) != ::cfgetospeed(&*wanted))
    return "the device does not take these settings";
  return std::nullopt;
}

// DTR and RTS up, whatever the last holder left them at: the receiver's line has no flow
// control, and with the lines down some adapters and cables power nothing on the far side. A
// pseudo-terminal has no modem lines; a device that refuses them still carries the bytes.
void raiseModemLines(int fd) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIS, &lines);
}

// What waits in the driver may go out while it still moves, for a quarter of a second at
// most; the rest is dropped. The port is closing anyway, and the last close waits until the
// queue has drained: seconds at 9600 baud, up to the port's closing wait (30 s) when flow
// control or a far end that does not read holds it, and the event loop with it. A command
// written just before the close still goes. (A pseudo-terminal queues nothing here: what was
// written is already the far end's, and a flush would take it back.)
void letOutputGo(int fd) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kLongest = std::chrono::milliseconds(250);
  constexpr auto kStill = std::chrono::milliseconds(50);  // not moving: held, not slow
  const auto start = Clock::now();
  auto moved = start;
  int waiting = 0, before = INT_MAX;
  while (::ioctl(fd, TIOCOUTQ, &waiting) == 0 && waiting > 0) {
    const auto now = Clock::now();
    if (waiting < before) {
      before = waiting;
      moved = now;
    }
    if (now - start >= kLongest || now - moved >= kStill) {
      ::tcflush(fd, TCOFLUSH);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The driver's counts as losses: an overrun is the UART's (its FIFO was full before the
// kernel took the bytes), a buffer overrun the kernel's (its buffer was full: the host read
// too slowly).
LineLosses lossesOf(const serial_icounter_struct& counts) {
  return LineLosses{static_cast<uint64_t>(counts.buf_overrun),
                    static_cast<uint64_t>(counts.overrun)};
}

class TerminalLine final : public SerialLine {
 public:
  explicit TerminalLine(ExclusiveDevice device) : device_(std::move(device)) {
    termios found{};
    if (::tcgetattr(device_.fd(), &found) == 0) found_ = found;
    raiseModemLines(device_.fd());
  }
  // Gives the terminal back as it was found, once what waits to be sent had its chance.
  ~TerminalLine() override {
    letOutputGo(device_.fd());
    if (found_) withoutTerminalStop(device_.fd(), *found_);
  }
  TerminalLine(const TerminalLine&) = delete;
  TerminalLine& operator=(const TerminalLine&) = delete;
  int fd() const override { return device_.fd(); }
  std::optional<std::string> configure(const LineSettings& line, int32_t handshaking) override {
    return applyLine(device_.fd(), line, handshaking);
  }
  ssize_t read(char* into, size_t size) override { return ::read(device_.fd(), into, size); }
  ssize_t write(const char* from, size_t size) override {
    return ::write(device_.fd(), from, size);
  }
  std::optional<LineLosses> losses() override {
    serial_icounter_struct counts{};
    if (::ioctl(device_.fd(), TIOCGICOUNT, &counts) != 0) return std::nullopt;
    return lossesOf(counts);
  }

 private:
  ExclusiveDevice device_;
  std::optional<termios> found_;  // the settings it had when opened
};

std::mutex& backendMutex() {
  static std::mutex m;
  return m;
}

SerialBackend& currentBackend() {
  static SerialBackend backend;
  return backend;
}

}  // namespace

std::unique_ptr<SerialLine> openTerminalLine(const std::string& path) {
  return std::make_unique<TerminalLine>(ExclusiveDevice::open(path));
}

SerialBackend setSerialBackend(SerialBackend backend) {
  std::lock_guard lock(backendMutex());
  std::swap(backend, currentBackend());
  return backend;
}

std::unique_ptr<SerialLine> openSerialLine(const std::string& path) {
  SerialBackend backend;
  {
    std::lock_guard lock(backendMutex());
    backend = currentBackend();
  }
  return backend ? backend(path) : openTerminalLine(path);
}

}  // namespace corvane::comm
