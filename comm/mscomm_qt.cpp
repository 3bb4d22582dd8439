// SPDX-License-Identifier: MIT
// MSComm on Qt's event loop, over the line its backend opens.
//
// The component keeps its own receive buffer of InBufferSize bytes and posts OnComm through
// the event loop, one notification at a time, so that other events interleave with a stream of
// received characters.
//
// Receiving: bytes are taken in chunks. The line delivers at most one byte a millisecond, and a
// wake-up of the thread for each would cost more than the bytes; so once the device has bytes,
// the component lets them gather for kGatherDelay and reads them together, in the order they
// came (a short read on a line that still delivers ends the same way, the next chunk after the
// same delay). Bytes that are already more than one when the device says it has some came
// together (a USB adapter's packet, a pseudo-terminal): they are read at once, since waiting
// would only delay them. A read that filled what the buffer had room for is followed at once,
// as room comes, since the line is then ahead of the host.
//
// Receiving: a host that falls behind must not lose what the line delivered. The component
// takes from the device only what fits its receive buffer and, while the buffer is more than
// half full, stops watching the descriptor, so that the rest stays in the kernel, which holds it
// or, on a real UART, counts what it had to drop. Only such a count, read back from the driver, is
// a receive overflow (1008) or an overrun (1006).
//
// Opening: the device is opened, locked and configured by its backend (comm::SerialLine; the
// system's terminals lock it with flock on its own descriptor and set it up through termios).
// QSerialPort is not used: it would also keep a lock file named after the path in the
// world-writable lock folder, which anyone can plant or leave behind.
//
// Transmitting: what the device does not take at once waits in the component's transmit queue
// and goes out as the descriptor becomes writable; past OutBufferSize the host is told (1010),
// past kTransmitLimit a write is refused whole. Only a write error other than a full queue
// means the device is gone.
//
// A terminal whose far end has gone keeps its descriptor readable for ever: every failed or
// empty read is judged by comm::LossJudge, and a hang-up (or a device that keeps failing reads)
// closes the port, so that a dead device cannot spin the event loop.

#include <sys/ioctl.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "automation/failure.h"
#include "comm/device_loss.h"
#include "comm/line_settings.h"
#include "comm/mscomm.h"
#include "comm/serial_line.h"
#include "comm/wire_tap.h"

namespace corvane {

namespace {

using comm::LineSettings;

std::string systemReason(int error) {
  return std::strerror(error);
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

// Receive notifications delivered in one turn of the event loop: other events still get their
// turn every 32 characters (33 ms at 9600 baud), and the turn's own cost (a poll and the
// loop's work) stays below the characters' at full speed.
constexpr int kReceivesPerTurn = 32;

// How long the driver's loss counts are looked at again after the last read: an overrun
// followed by silence is reported within this time. A read looks at them anyway; a line that
// keeps no counts, or has been quiet since the last look, is not looked at.
constexpr std::chrono::milliseconds kLossCheckInterval{500};

// How long received bytes gather in the device before they are read: about twenty characters
// at 9600 baud, a short report whole, little beside a reply's own time on the wire.
constexpr std::chrono::milliseconds kGatherDelay{20};

class QtMSComm final : public MSComm {
 public:
  QtMSComm() : lineSettings_(*comm::parseLineSettings(settings_)) {
    QObject::connect(&turn_, &QTimer::timeout, &context_, [this] { notify(); });
    lossCheck_.setInterval(kLossCheckInterval);
    lossCheck_.setSingleShot(true);
    QObject::connect(&lossCheck_, &QTimer::timeout, &context_, [this] { checkQuietLine(); });
    gather_.setInterval(kGatherDelay);
    gather_.setSingleShot(true);
    gather_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&gather_, &QTimer::timeout, &context_, [this] { receive(); });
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
    if (line_) throw whileOpen("the port is already open");
    openDevice();
  }
  bool portOpen() const override { return line_ && !vanished_; }

  void setSettings(const std::string& text) override {
    std::optional<LineSettings> line = comm::parseLineSettings(text);
    if (!line) throw invalidValue("Settings", "\"" + text + "\" is not a valid settings text");
    if (portOpen())
      if (std::optional<std::string> refused = line_->configure(*line, handshaking_)) {
        line_->configure(lineSettings_, handshaking_);
        throw Failure(commError::kDeviceRefused,
                      device_ + " refused the settings \"" + text + "\": " + *refused);
      }
    settings_ = text;
    lineSettings_ = *line;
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
    if (portOpen())
      if (std::optional<std::string> refused = line_->configure(lineSettings_, mode)) {
        line_->configure(lineSettings_, handshaking_);
        throw Failure(commError::kDeviceRefused, device_ + " refused the handshaking: " + *refused);
      }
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
    std::unique_ptr<comm::SerialLine> line = comm::openSerialLine(path);
    if (std::optional<std::string> refused = line->configure(lineSettings_, handshaking_))
      throw Failure(commError::kDeviceRefused,
                    path + " refused the settings \"" + settings_ + "\": " + *refused);
    line_ = std::move(line);
    ++openings_;
    device_ = path;
    tap_.opened(path, tapSettings());
    rx_.clear();
    tx_.clear();
    txError_.clear();
    loss_ = {};
    overflowPending_ = overrunPending_ = sendPending_ = txFullPending_ = txFullSignalled_ = false;
    losses_ = line_->losses();
    lineAhead_ = false;
    if (losses_) lossCheck_.start();
    if (!awake_)
      if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance())
        awake_ = QObject::connect(loop, &QAbstractEventDispatcher::awake, &context_,
                                  [this] { innerLoopAwake(); });
    writable_ = new QSocketNotifier(line_->fd(), QSocketNotifier::Write, &context_);
    writable_->setEnabled(false);
    QObject::connect(writable_, &QSocketNotifier::activated, &context_, [this] { transmit(); });
    readable_ = new QSocketNotifier(line_->fd(), QSocketNotifier::Read, &context_);
    QObject::connect(readable_, &QSocketNotifier::activated, &context_, [this] { readable(); });
  }

  comm::WireTap::Settings tapSettings() const {
    return {{"settings", settings_},
            {"handshaking", std::to_string(handshaking_)},
            {"nulldiscard", nullDiscard_ ? "1" : "0"},
            {"inbuffer", std::to_string(inBufferSize_)},
            {"outbuffer", std::to_string(outBufferSize_)}};
  }

  void closeDevice() {
    if (!line_) return;
    vanished_ = false;
    lossCheck_.stop();
    gather_.stop();
    // Before the descriptor they watch goes. We may be inside one of their notifications.
    for (QSocketNotifier** notifier : {&writable_, &readable_}) {
      (*notifier)->setEnabled(false);
      (*notifier)->deleteLater();
      *notifier = nullptr;
    }
    tap_.closed();
    line_.reset();
    rx_.clear();
    tx_.clear();
  }

  // The device has bytes: they are read once more have gathered, unless the line is ahead.
  void readable() {
    if (!portOpen()) return;
    if ((lineAhead_ || cameTogether()) && !gather_.isActive()) {
      receive();
      return;
    }
    readable_->setEnabled(false);
    if (!gather_.isActive()) gather_.start();
  }

  // Whether more than a byte waits already: they came together, not at the line's pace.
  bool cameTogether() const {
    int waiting = 0;
    return ::ioctl(line_->fd(), FIONREAD, &waiting) == 0 && waiting > 1;
  }

  // Takes from the device what fits the receive buffer. Called when bytes have gathered and
  // when the host has made room. Taken in batches, once the buffer is half empty: a read for
  // every few bytes that arrive costs the kernel far more than the bytes.
  void receive() {
    if (!portOpen()) return;
    gather_.stop();
    const size_t capacity = static_cast<size_t>(inBufferSize_);
    if (rx_.size() <= capacity / 2) {
      char bytes[32768];
      const size_t room = std::min(capacity - rx_.size(), sizeof bytes);
      const ssize_t n = line_->read(bytes, room);
      lineAhead_ = n > 0 && static_cast<size_t>(n) == room;
      if (n > 0) {
        tap_.read(std::string_view(bytes, static_cast<size_t>(n)));
        loss_.readSucceeded();
        for (char c : std::string_view(bytes, static_cast<size_t>(n)))
          if (!(nullDiscard_ && c == '\0')) rx_.push(c);
        noticeLineLosses();
        if (losses_) lossCheck_.start();
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        // Nothing to read from a readable descriptor: a hang-up, or a failing device.
        if (loss_.gone(comm::PortFault::Read, line_->fd())) {
          deviceGone();
          return;
        }
      }
    }
    // Past half full, the rest stays in the kernel, unwatched until the host makes room.
    readable_->setEnabled(rx_.size() <= capacity / 2);
    lastNotifiedSize_ = SIZE_MAX;
    scheduleNotification();
  }

  // The line lost bytes and then fell silent: no read looks at the counts, so the timer does,
  // once after the last read.
  void checkQuietLine() {
    if (!portOpen()) return;
    noticeLineLosses();
    scheduleNotification();
  }

  // A rise of the driver's loss counts since the last look: bytes the line really lost.
  void noticeLineLosses() {
    std::optional<comm::LineLosses> now = line_->losses();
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
      ssize_t n = line_->write(tx_.data(), tx_.size());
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

  // Closing from inside a notifier of the descriptor is not safe; the port reads as closed
  // from now on and goes away on the next turn of the loop.
  void deviceGone() {
    if (vanished_) return;
    vanished_ = true;
    if (writable_) writable_->setEnabled(false);
    if (readable_) readable_->setEnabled(false);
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
  QTimer turn_;             // a turn of notifications
  QTimer lossCheck_;        // the loss counts of a quiet line
  QTimer gather_;           // received bytes gathering in the device
  bool lineAhead_ = false;  // the last read filled the room the buffer had
  int handlerDepth_ = 0;
  bool innerTurnPosted_ = false;
  QMetaObject::Connection awake_;  // the thread's event loop waking, for inner loops

  int16_t commPort_ = 1;
  std::string settings_ = "9600,N,8,1";
  LineSettings lineSettings_;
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

  std::unique_ptr<comm::SerialLine> line_;  // the open device
  bool vanished_ = false;
  uint64_t openings_ = 0;
  std::string device_;  // as configured, for descriptions
  QSocketNotifier* writable_ = nullptr;
  QSocketNotifier* readable_ = nullptr;
  ByteQueue rx_;
  ByteQueue tx_;
  std::string txError_;  // the system's reason when a write found the device gone
  std::optional<comm::LineLosses> losses_;
  comm::WireTap tap_;
  size_t lastNotifiedSize_ = SIZE_MAX;
  uint64_t taken_ = 0;  // bytes the host has taken through Input
  comm::LossJudge loss_;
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
