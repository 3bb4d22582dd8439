// SPDX-License-Identifier: MIT
#pragma once
// The serial component the control owns as MSComm1. The interface holds no Qt, so that the
// core can use it; the implementation lives beside it on Qt's event loop (mscomm_qt.cpp),
// over the line its backend opens (serial_line.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "automation/errors.h"
#include "comm/port_names.h"

namespace corvane {

namespace comEvent {
inline constexpr int16_t kSend = 1;
inline constexpr int16_t kReceive = 2;
// The line's carrier changed. A device that hangs up or vanishes signals it once, after the
// port has closed, so that a host that only listens learns of it too.
inline constexpr int16_t kCD = 5;
inline constexpr int16_t kBreak = 1001;
inline constexpr int16_t kFrame = 1004;
// The UART lost received bytes before the kernel saw them.
inline constexpr int16_t kOverrun = 1006;
// Received bytes were lost for want of room: the driver dropped them because the host read
// too slowly. Bytes that merely wait in the kernel are never an overflow.
inline constexpr int16_t kRxOver = 1008;
inline constexpr int16_t kRxParity = 1009;
// More than OutBufferSize bytes wait to be sent; signalled once each time the queue fills.
inline constexpr int16_t kTxFull = 1010;
}  // namespace comEvent

// The component's failure numbers are those of the one error table.
namespace commError = err;

// The most bytes that may wait to be sent (1 MiB, about 18 minutes at 9600 baud). A write that
// would go past it fails whole with kWriteFailed, "transmit buffer full"; the port stays open.
inline constexpr size_t kTransmitLimit = size_t{1} << 20;

class MSComm {
 public:
  virtual ~MSComm() = default;

  virtual void setCommPort(int16_t port) = 0;
  virtual int16_t commPort() const = 0;
  virtual void setPortOpen(bool open) = 0;
  virtual bool portOpen() const = 0;
  virtual void setSettings(const std::string& settings) = 0;
  virtual std::string settings() const = 0;
  virtual void setRThreshold(int16_t n) = 0;
  virtual int16_t rThreshold() const = 0;
  virtual void setSThreshold(int16_t n) = 0;
  virtual int16_t sThreshold() const = 0;
  virtual void setInputLen(int16_t n) = 0;
  virtual int16_t inputLen() const = 0;
  virtual void setInBufferSize(int16_t n) = 0;
  virtual int16_t inBufferSize() const = 0;
  virtual void setOutBufferSize(int16_t n) = 0;
  virtual int16_t outBufferSize() const = 0;
  virtual void setHandshaking(int32_t mode) = 0;
  virtual int32_t handshaking() const = 0;
  virtual void setInputMode(int32_t mode) = 0;
  virtual int32_t inputMode() const = 0;
  virtual void setParityReplace(const std::string& text) = 0;
  virtual std::string parityReplace() const = 0;
  virtual void setNullDiscard(bool discard) = 0;
  virtual bool nullDiscard() const = 0;

  // Removes and returns up to InputLen waiting characters, one per byte.
  virtual std::string input() = 0;
  // Writes one byte per character; what the device cannot take at once waits in the transmit
  // queue. Fails while the port is closed, past kTransmitLimit, and when the device is gone.
  virtual void output(const std::string& bytes) = 0;
  // The code of the event being signalled.
  virtual int16_t commEvent() const = 0;
  // The OnComm notification, delivered on the thread of the event loop.
  virtual void setOnComm(std::function<void()> handler) = 0;
};

std::unique_ptr<MSComm> createMSComm();

}  // namespace corvane
