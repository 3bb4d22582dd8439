// SPDX-License-Identifier: MIT
// MSComm on QtSerialPort.
//
// The component keeps its own receive buffer of InBufferSize bytes and posts OnComm through
// the event loop, one notification at a time, so that other events interleave with a stream of
// received characters.
//
// Receiving: a host that falls behind must not lose what the line delivered. The component
// takes from the device only what fits its receive buffer (QtSerialPort's own buffer is held to
// the same size) and leaves the rest to the kernel, which holds it or, on a real UART, counts
// what it had to drop. Only such a count, read back from the driver, is a receive overflow.
//
// Transmitting: QtSerialPort reports a full device queue (EAGAIN) as a vanished device, so the
// component writes the descriptor itself. What the device does not take at once waits in the
// component's transmit queue and goes out as the descriptor becomes writable; past OutBufferSize
// the host is told (1010), past kTransmitLimit a write is refused whole. Only a write error
// other than a full queue means the device is gone.
//
// QSerialPort does not notice a pseudo-terminal whose far end has gone: read() then returns 0,
// QSerialPort reports ReadError with a stale errno and leaves its read notifier enabled, which
// spins the event loop at full speed. Every read or write error is therefore checked with a
// poll() of our own; a hang-up (or a device that keeps failing reads) closes the port.

#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QObject>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "automation/failure.h"
#include "comm/device_lock.h"
#include "comm/line_losses.h"
#include "comm/line_settings.h"
#include "comm/mscomm.h"
#include "comm/wire_tap.h"

namespace corvane {

namespace {

using comm::LineSettings;
using comm::Parity;
using comm::StopBits;

std::string systemReason(int error) {
  return std::strerror(error);
}

// Nearly always the user is not yet in the group the device belongs to: the description says
// which group to join, since the fix is otherwise hard to guess from the system's reason.
Failure permissionDenied(const std::string& path) {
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
  return Failure(commError::kPermissionDenied,
                 "Cannot open " + path + ": " + systemReason(EACCES) + " (join the group " + name +
                     ": sudo usermod -aG " + name + " $USER, then log in again)");
}

bool hungUp(int fd) {
  if (fd < 0) return true;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return false;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

QSerialPort::Parity qtParity(Parity parity) {
  switch (parity) {
    case Parity::Even:
      return QSerialPort::EvenParity;
    case Parity::Odd:
      return QSerialPort::OddParity;
    case Parity::Mark:
      return QSerialPort::MarkParity;
    case Parity::Space:
      return QSerialPort::SpaceParity;
    case Parity::None:
      break;
  }
  return QSerialPort::NoParity;
}

QSerialPort::StopBits qtStopBits(StopBits stopBits) {
  switch (stopBits) {
    case StopBits::OneAndHalf:
      return QSerialPort::OneAndHalfStop;
    case StopBits::Two:
      return QSerialPort::TwoStop;
    case StopBits::One:
      break;
  }
  return QSerialPort::OneStop;
}

// 3 (both) has no Qt equivalent; RTS/CTS is the part that protects the receive buffer.
QSerialPort::FlowControl qtFlowControl(int32_t handshaking) {
  switch (handshaking) {
    case 1:
      return QSerialPort::SoftwareControl;
    case 2:
    case 3:
      return QSerialPort::HardwareControl;
  }
  return QSerialPort::NoFlowControl;
}

bool applyLine(QSerialPort& port, const LineSettings& line, int32_t handshaking) {
  return port.setBaudRate(line.baud) && port.setParity(qtParity(line.parity)) &&
         port.setDataBits(static_cast<QSerialPort::DataBits>(line.dataBits)) &&
         port.setStopBits(qtStopBits(line.stopBits)) &&
         port.setFlowControl(qtFlowControl(handshaking));
}

// Bytes taken from the front and added at the back, as the receive and transmit buffers are,
// without moving what still waits each time a byte is taken.
class ByteQueue {
 public:
  size_t size() const { return bytes_.size() - front_; }
  bool empty() const { return size() == 0; }
  const char* data() const { return bytes_.data() + front_; }
  void clear() {
    bytes_.clear();
    front_ = 0;
  }
  void append(const char* p, size_t n) { bytes_.append(p, n); }
  void push(char c) { bytes_.push_back(c); }
  void drop(size_t n) {
    front_ += std::min(n, size());
    if (front_ == bytes_.size()) {
      clear();
    } else if (front_ > bytes_.size() / 2) {
      bytes_.erase(0, front_);
      front_ = 0;
    }
  }
  std::string take(size_t n) {
    std::string out(data(), std::min(n, size()));
    drop(out.size());
    return out;
  }

 private:
  std::string bytes_;
  size_t front_ = 0;
};

// Reads that fail without a hang-up this many times in a row mean the device is gone too.
constexpr int kReadFailuresBeforeGone = 4;
// Receive notifications delivered in one turn of the event loop: other events still get their
// turn every 32 characters (33 ms at 9600 baud), and the turn's own cost (a poll and the
// loop's work) stays below the characters' at full speed.
constexpr int kReceivesPerTurn = 32;

class QtMSComm final : public MSComm {
 public:
  QtMSComm() : line_(*comm::parseLineSettings(settings_)) {
    QObject::connect(&turn_, &QTimer::timeout, &context_, [this] { notify(); });
  }
  ~QtMSComm() override { closeDevice(); }

  void setCommPort(int16_t port) override {
    if (portOpen()) throw whileOpen("CommPort cannot change");
    if (port < 1)
      throw Failure(commError::kInvalidPortNumber, "Invalid port number " + std::to_string(port));
    commPort_ = port;
  }
  int16_t commPort() const override { return commPort_; }

  void setPortOpen(bool open) override {
    if (vanished_) closeDevice();
    if (!open) {
      closeDevice();
      return;
    }
    if (port_) throw whileOpen("the port is already open");
    openDevice();
  }
  bool portOpen() const override { return port_ && !vanished_; }

  void setSettings(const std::string& text) override {
    std::optional<LineSettings> line = comm::parseLineSettings(text);
    if (!line) throw invalidValue("Settings", "\"" + text + "\" is not a valid settings text");
    if (portOpen() && !applyLine(*port_, *line, handshaking_)) {
      std::string reason = port_->errorString().toStdString();
      applyLine(*port_, line_, handshaking_);
      throw Failure(commError::kDeviceRefused,
                    device_ + " refused the settings \"" + text + "\": " + reason);
    }
    settings_ = text;
    line_ = *line;
  }
  std::string settings() const override { return settings_; }

  void setRThreshold(int16_t n) override {
    rThreshold_ = nonNegative("RThreshold", n);
    lastNotifiedSize_ = SIZE_MAX;
    scheduleNotification();
  }
  int16_t rThreshold() const override { return rThreshold_; }
  void setSThreshold(int16_t n) override { sThreshold_ = nonNegative("SThreshold", n); }
  int16_t sThreshold() const override { return sThreshold_; }
  void setInputLen(int16_t n) override { inputLen_ = nonNegative("InputLen", n); }
  int16_t inputLen() const override { return inputLen_; }

  void setInBufferSize(int16_t n) override { inBufferSize_ = bufferSize("InBufferSize", n); }
  int16_t inBufferSize() const override { return inBufferSize_; }
  void setOutBufferSize(int16_t n) override { outBufferSize_ = bufferSize("OutBufferSize", n); }
  int16_t outBufferSize() const override { return outBufferSize_; }

  void setHandshaking(int32_t mode) override {
    if (mode < 0 || mode > 3)
      throw invalidValue("Handshaking", std::to_string(mode) + " is not 0, 1, 2 or 3");
    if (portOpen() && !port_->setFlowControl(qtFlowControl(mode)))
      throw Failure(commError::kDeviceRefused,
                    device_ + " refused the handshaking: " + port_->errorString().toStdString());
    handshaking_ = mode;
  }
  int32_t handshaking() const override { return handshaking_; }

  // Text and binary mode read the same bytes here: a byte string is already both.
  void setInputMode(int32_t mode) override {
    if (mode != 0 && mode != 1)
      throw invalidValue("InputMode", std::to_string(mode) + " is not 0 or 1");
    inputMode_ = mode;
  }
  int32_t inputMode() const override { return inputMode_; }

  void setParityReplace(const std::string& text) override {
    if (text.size() > 1) throw invalidValue("ParityReplace", "at most one character");
    parityReplace_ = text;
  }
  std::string parityReplace() const override { return parityReplace_; }
  void setNullDiscard(bool discard) override { nullDiscard_ = discard; }
  bool nullDiscard() const override { return nullDiscard_; }

  std::string input() override {
    if (!portOpen()) throw whileClosed("Input");
    std::string taken = rx_.take(inputLen_ == 0 ? rx_.size() : static_cast<size_t>(inputLen_));
    taken_ += taken.size();
    if (!taken.empty() && rx_.size() <= static_cast<size_t>(inBufferSize_) / 2) receive();
    return taken;
  }

  void output(const std::string& bytes) override {
    if (!portOpen()) throw whileClosed("Output");
    // Refused whole, so that nothing of it is sent and nothing is silently dropped.
    if (bytes.size() > kTransmitLimit - tx_.size())
      throw Failure(commError::kWriteFailed,
                    "Cannot write to " + device_ + ": transmit buffer full (" +
                        std::to_string(tx_.size()) + " bytes wait to be sent, at most " +
                        std::to_string(kTransmitLimit) + ")");
    tx_.append(bytes.data(), bytes.size());
    transmit();
    if (!portOpen())
      throw Failure(commError::kWriteFailed, "Cannot write to " + device_ + ": the device is gone" +
                                                 (txError_.empty() ? "" : " (" + txError_ + ")"));
  }

  int16_t commEvent() const override { return commEvent_; }
  void setOnComm(std::function<void()> handler) override { onComm_ = std::move(handler); }

 private:
  Failure whileOpen(const std::string& what) const {
    return Failure(commError::kPortOpen,
                   "Operation not valid while the port is open (" + device_ + "): " + what);
  }
  Failure whileClosed(const std::string& what) const {
    return Failure(commError::kPortClosed, "Operation not valid while the port is closed (port " +
                                               std::to_string(commPort_) + ", " +
                                               devicePathForPort(commPort_) + "): " + what);
  }
  static Failure invalidValue(const std::string& property, const std::string& why) {
    return Failure(commError::kInvalidValue, "Invalid property value for " + property + ": " + why);
  }
  static int16_t nonNegative(const char* property, int16_t n) {
    if (n < 0) throw invalidValue(property, std::to_string(n) + " is negative");
    return n;
  }
  int16_t bufferSize(const char* property, int16_t n) const {
    if (portOpen()) throw whileOpen(std::string(property) + " cannot change");
    if (n < 1) throw invalidValue(property, std::to_string(n) + " is not a size");
    return n;
  }

  void openDevice() {
    std::string path = devicePathForPort(commPort_);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      if (errno == EACCES) throw permissionDenied(path);
      throw Failure(commError::kNoSuchDevice, "Cannot open " + path + ": " + systemReason(errno));
    }
    comm::DeviceLock lock = comm::DeviceLock::acquire(path);

    auto* port = new QSerialPort(&context_);
    port->setPortName(QString::fromStdString(path));
    // Beyond what fits, bytes stay in the kernel.
    port->setReadBufferSize(inBufferSize_);
    applyLine(*port, line_, handshaking_);
    if (!port->open(QIODevice::ReadWrite)) {
      Failure refused = openFailure(path, *port);
      delete port;
      throw refused;
    }
    port_ = port;
    ++openings_;
    device_ = path;
    lock_ = std::move(lock);
    tap_.opened(path, tapSettings());
    rx_.clear();
    tx_.clear();
    txError_.clear();
    readFailures_ = 0;
    overflowPending_ = overrunPending_ = sendPending_ = txFullPending_ = txFullSignalled_ = false;
    losses_ = comm::readLineLosses(port->handle());
    if (!awake_)
      if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance())
        awake_ = QObject::connect(loop, &QAbstractEventDispatcher::awake, &context_,
                                  [this] { innerLoopAwake(); });
    writable_ = new QSocketNotifier(port->handle(), QSocketNotifier::Write, &context_);
    writable_->setEnabled(false);
    QObject::connect(writable_, &QSocketNotifier::activated, &context_, [this] { transmit(); });
    QObject::connect(port, &QSerialPort::readyRead, &context_, [this] { receive(); });
    QObject::connect(port, &QSerialPort::errorOccurred, &context_,
                     [this](QSerialPort::SerialPortError e) { deviceError(e); });
  }

  comm::WireTap::Settings tapSettings() const {
    return {{"settings", settings_},
            {"handshaking", std::to_string(handshaking_)},
            {"nulldiscard", nullDiscard_ ? "1" : "0"},
            {"inbuffer", std::to_string(inBufferSize_)},
            {"outbuffer", std::to_string(outBufferSize_)}};
  }

  static Failure openFailure(const std::string& path, const QSerialPort& port) {
    std::string reason = port.errorString().toStdString();
    switch (port.error()) {
      case QSerialPort::DeviceNotFoundError:
        return Failure(commError::kNoSuchDevice, "Cannot open " + path + ": " + reason);
      case QSerialPort::PermissionError:
        // Qt reports a busy device and a held lock as permission errors: tell them apart.
        if (::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
          return permissionDenied(path);
        return Failure(
            commError::kPortInUse,
            "Cannot open " + path + ": the port is in use by another program (" + reason + ")");
      default:
        return Failure(commError::kOpenFailed, "Cannot open " + path + ": " + reason);
    }
  }

  void closeDevice() {
    if (!port_) return;
    QSerialPort* port = port_;
    port_ = nullptr;
    vanished_ = false;
    // Before the descriptor it watches goes.
    delete writable_;
    writable_ = nullptr;
    port->disconnect(&context_);
    tap_.closed();
    // QSerialPort closes the device before it drops its lock file. Holding the device until
    // the lock is gone keeps another program from getting the same device name in between
    // (a pseudo-terminal's number is free once its last descriptor closes) and finding it
    // locked.
    int holder = port->handle() >= 0 ? ::dup(port->handle()) : -1;
    port->close();
    if (holder >= 0) ::close(holder);
    // We may be inside one of its notifications.
    port->deleteLater();
    lock_.release();
    rx_.clear();
    tx_.clear();
  }

  // Takes from the device what fits the receive buffer. Called when bytes arrive and when the
  // host has made room. Taken in batches, once the buffer is half empty: a read for every few
  // bytes that arrive costs the kernel far more than the bytes.
  void receive() {
    if (!portOpen()) return;
    const size_t capacity = static_cast<size_t>(inBufferSize_);
    const size_t room = capacity - std::min(rx_.size(), capacity);
    if (rx_.size() <= capacity / 2) {
      QByteArray bytes = port_->read(static_cast<qint64>(room));
      if (!bytes.isEmpty()) {
        tap_.read(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        readFailures_ = 0;
        for (char c : bytes)
          if (!(nullDiscard_ && c == '\0')) rx_.push(c);
        noticeLineLosses();
      }
    }
    lastNotifiedSize_ = SIZE_MAX;
    scheduleNotification();
  }

  // A rise of the driver's loss counts since the last look: bytes the line really lost.
  void noticeLineLosses() {
    std::optional<comm::LineLosses> now = comm::readLineLosses(port_->handle());
    if (now) {
      // A device that counted nothing before starts from nothing.
      const comm::LineLosses before = losses_.value_or(comm::LineLosses{});
      if (now->bufferOverruns > before.bufferOverruns) overflowPending_ = true;
      if (now->hardwareOverruns > before.hardwareOverruns) overrunPending_ = true;
    }
    losses_ = now;
  }

  // Writes what waits as far as the device takes it; the rest goes when it becomes writable.
  void transmit() {
    if (!portOpen()) return;
    bool wrote = false;
    while (!tx_.empty()) {
      ssize_t n = ::write(port_->handle(), tx_.data(), tx_.size());
      if (n > 0) {
        tap_.written(std::string_view(tx_.data(), static_cast<size_t>(n)));
        tx_.drop(static_cast<size_t>(n));
        wrote = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;  // full: not a hang-up
      txError_ = systemReason(errno);
      deviceGone();
      return;
    }
    writable_->setEnabled(!tx_.empty());
    transmitted(wrote);
  }

  // The transmit notifications: the buffer past OutBufferSize (once per filling), and below
  // SThreshold after something went out.
  void transmitted(bool wrote) {
    if (tx_.size() > static_cast<size_t>(outBufferSize_)) {
      if (!txFullSignalled_) txFullSignalled_ = txFullPending_ = true;
    } else {
      txFullSignalled_ = false;
    }
    if (wrote && sThreshold_ > 0 && tx_.size() < static_cast<size_t>(sThreshold_))
      sendPending_ = true;
    scheduleNotification();
  }

  void deviceError(QSerialPort::SerialPortError error) {
    if (!port_ || vanished_) return;
    // Qt calls a full queue (EAGAIN) a resource error too: only a hang-up the descriptor
    // confirms, or reads that keep failing, mean the device is gone. (Writes are our own.)
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError) return;
    if (!hungUp(port_->handle()) && ++readFailures_ < kReadFailuresBeforeGone) {
      port_->clearError();
      return;
    }
    deviceGone();
  }

  // Closing from inside QSerialPort's own notifier is not safe; the port reads as closed
  // from now on and goes away on the next turn of the loop.
  void deviceGone() {
    if (vanished_) return;
    vanished_ = true;
    if (writable_) writable_->setEnabled(false);
    // A port opened meanwhile (InitializeXM right after the loss was noticed) is not this one.
    QMetaObject::invokeMethod(
        &context_,
        [this, opening = openings_] {
          if (!vanished_ || openings_ != opening) return;
          closeDevice();
          if (onComm_) signal(comEvent::kCD, alive_);
        },
        Qt::QueuedConnection);
  }

  bool receiveWaiting() const {
    // A handler that took nothing from the last notification gets no more until new bytes
    // arrive: no notification storm from a handler that does not read.
    return rThreshold_ > 0 && rx_.size() >= static_cast<size_t>(rThreshold_) &&
           rx_.size() != lastNotifiedSize_;
  }

  bool somethingWaits() const {
    return overflowPending_ || overrunPending_ || txFullPending_ || sendPending_ ||
           receiveWaiting();
  }

  // Turns come from a zero timer that runs while something waits: unlike a posted event, it
  // costs the loop no wake-up of its own, and that wake-up cost more than the turn's bytes.
  void scheduleNotification() {
    if (!onComm_ || !portOpen() || !somethingWaits()) return;
    if (!turn_.isActive()) turn_.start(0);
  }

  // One turn of notifications; the timer goes on while something still waits.
  void notify() {
    std::weak_ptr<int> alive = alive_;
    const std::pair<bool*, int16_t> flagged[] = {{&overflowPending_, comEvent::kRxOver},
                                                 {&overrunPending_, comEvent::kOverrun},
                                                 {&txFullPending_, comEvent::kTxFull},
                                                 {&sendPending_, comEvent::kSend}};
    for (auto [pending, event] : flagged) {
      if (!*pending || !portOpen()) continue;
      *pending = false;
      if (!signal(event, alive)) return;
    }
    // A few characters per turn: a turn of the loop per byte costs more than the byte, and
    // timers and other events still get their turn every few dozen characters.
    for (int n = 0; n < kReceivesPerTurn && portOpen() && receiveWaiting(); ++n) {
      uint64_t before = taken_;
      if (!signal(comEvent::kReceive, alive)) return;
      if (portOpen() && taken_ == before) lastNotifiedSize_ = rx_.size();
    }
    // An inner turn may have stopped the timer while this one still had characters to give.
    if (onComm_ && portOpen() && somethingWaits())
      scheduleNotification();
    else
      turn_.stop();
  }

  // Runs the handler; false when it destroyed this component.
  bool signal(int16_t event, const std::weak_ptr<int>& alive) {
    commEvent_ = event;
    std::function<void()> handler = onComm_;
    ++handlerDepth_;
    try {
      handler();
    } catch (...) {
      // Nothing may escape into the event loop; the owner reports its own failures.
    }
    if (alive.expired()) return false;
    --handlerDepth_;
    return true;
  }

  // A handler that runs an event loop of its own (a modal dialog) gets the characters waiting
  // behind its own. The timer of the turn it runs in does not fire again inside it, so the
  // inner loop's waking posts the next turn instead; this costs nothing without such a loop.
  void innerLoopAwake() {
    if (handlerDepth_ == 0 || innerTurnPosted_ || !onComm_ || !portOpen() || !somethingWaits())
      return;
    innerTurnPosted_ = true;
    QMetaObject::invokeMethod(
        &context_,
        [this] {
          innerTurnPosted_ = false;
          notify();
        },
        Qt::QueuedConnection);
  }

  // Declared first so that it goes last: queued notifications and the port die with it.
  QObject context_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  QTimer turn_;  // a turn of notifications
  int handlerDepth_ = 0;
  bool innerTurnPosted_ = false;
  QMetaObject::Connection awake_;  // the thread's event loop waking, for inner loops

  int16_t commPort_ = 1;
  std::string settings_ = "9600,N,8,1";
  LineSettings line_;
  int16_t rThreshold_ = 0;
  int16_t sThreshold_ = 0;
  int16_t inputLen_ = 0;
  int16_t inBufferSize_ = 1024;
  int16_t outBufferSize_ = 512;
  int32_t handshaking_ = 0;
  int32_t inputMode_ = 0;
  std::string parityReplace_ = "?";
  bool nullDiscard_ = false;

  std::function<void()> onComm_;
  int16_t commEvent_ = 0;

  QSerialPort* port_ = nullptr;
  bool vanished_ = false;
  uint64_t openings_ = 0;
  std::string device_;  // as configured, for descriptions
  comm::DeviceLock lock_;
  QSocketNotifier* writable_ = nullptr;
  ByteQueue rx_;
  ByteQueue tx_;
  std::string txError_;  // the system's reason when a write found the device gone
  std::optional<comm::LineLosses> losses_;
  comm::WireTap tap_;
  size_t lastNotifiedSize_ = SIZE_MAX;
  uint64_t taken_ = 0;  // bytes the host has taken through Input
  int readFailures_ = 0;
  bool overflowPending_ = false;
  bool overrunPending_ = false;
  bool txFullPending_ = false;
  bool txFullSignalled_ = false;
  bool sendPending_ = false;
};

}  // namespace

std::unique_ptr<MSComm> createMSComm() {
  return std::make_unique<QtMSComm>();
}

}  // namespace corvane
