// SPDX-License-Identifier: MIT
#pragma once
// The line under the serial component: one open device, and the backend that opens it.
//
// The component (mscomm_qt.cpp) keeps the buffers, thresholds and notifications; what it asks
// of the device is this small table, as libmodbus asks its transports: configure, read, write,
// the loss counts, and the descriptor its event loop watches. The system's terminal devices
// are one backend; a test or a fuzzer that needs the line to do what a pseudo-terminal never
// does (lose bytes) brings another, through setSerialBackend. Nothing of it is exported from
// the library: a test on the far side of dlopen loads a control built with its own backend.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "comm/line_settings.h"

namespace corvane::comm {

// What the line itself lost, as the driver counts it: received bytes it dropped for want of
// room (the host read too slowly), and bytes the UART lost before the kernel saw them. A
// pseudo-terminal counts nothing.
struct LineLosses {
  uint64_t bufferOverruns = 0;
  uint64_t hardwareOverruns = 0;
};

class SerialLine {
 public:
  // Closing gives the device back: what still waits to be sent goes out while it moves, for
  // a quarter of a second at most, and the rest is dropped (a close that waits for it can block
  // for seconds); the settings it had when it was opened are restored, on every way out.
  virtual ~SerialLine() = default;
  // The open descriptor, for the event loop's read and write notifications.
  virtual int fd() const = 0;
  // Applies the line settings and handshaking (0 none, 1 XON/XOFF, 2 and 3 RTS/CTS); the
  // reason when the device refuses them.
  virtual std::optional<std::string> configure(const LineSettings& line, int32_t handshaking) = 0;
  // As read(2) and write(2) on a non-blocking descriptor.
  virtual ssize_t read(char* into, size_t size) = 0;
  virtual ssize_t write(const char* from, size_t size) = 0;
  // The counts so far, or nothing when the driver keeps none.
  virtual std::optional<LineLosses> losses() = 0;
};

// Opens the device a path names, for one user at a time, or fails with a Failure.
using SerialBackend = std::function<std::unique_ptr<SerialLine>(const std::string& path)>;

// The system's terminal devices (comm::ExclusiveDevice, termios, the driver's counters). DTR
// and RTS are raised at open and stay up while it is open.
std::unique_ptr<SerialLine> openTerminalLine(const std::string& path);

// The backend every component of the process opens its ports with from now on; an empty one
// restores the terminals. Returns the previous one.
SerialBackend setSerialBackend(SerialBackend backend);
// Opens `path` with the backend in force.
std::unique_ptr<SerialLine> openSerialLine(const std::string& path);

}  // namespace corvane::comm
