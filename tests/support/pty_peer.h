// SPDX-License-Identifier: MIT
#pragma once
// PtyPeer: the far end of a serial port, for tests that drive the real serial component.
//
// It opens a pseudo-terminal and points CORVANE_COM<port> at its slave side for as long as it
// lives, so that opening port <port> opens this terminal. What the test writes arrives at the
// port as received characters; what the port sends can be read back. hangUp() closes the far
// end, which for the port is a device that went away.
//
//   PtyPeer peer(2);                 // CORVANE_COM2 = /dev/pts/N
//   control.InitializeXM(port2);
//   peer.write("\x5A\xA5");          // returns once both bytes wait at the port
//   std::string sent = peer.read(9); // spins the Qt event loop until 9 bytes came, or 5 s
//   peer.hangUp();
//
// The peer also holds the slave side open itself (in raw mode), so that the far end keeps
// working while the port is closed and reopened. Construction calls ensureQtApp().

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::testing {

class PtyPeer {
 public:
  explicit PtyPeer(int16_t port = 2);
  // Hangs up and gives CORVANE_COM<port> back its previous value.
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  int16_t port() const { return port_; }
  // The slave side, the device the port opens.
  const std::string& devicePath() const { return devicePath_; }

  // Sends bytes towards the port. Returns once they all wait in the port's input queue, so
  // that the next turn of the event loop sees them together (unless more than the queue holds
  // was written, in which case the loop is run to make room). Fails the test when they have
  // not all landed within 30 s.
  void write(std::string_view bytes);
  // The same for a port that another process holds and reads at once: returns as soon as the
  // bytes are written, without waiting to see them land.
  void send(std::string_view bytes);

  // What the port sent: spins the event loop until `count` bytes came or the timeout passed,
  // and returns what came (fewer bytes on a timeout).
  std::string read(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Everything the port sends while the event loop runs for `duration`.
  std::string readFor(std::chrono::milliseconds duration);

  // Closes the far end: the device vanishes under whoever has it open.
  void hangUp();
  bool hungUp() const { return master_ < 0; }
  // The far end's descriptor (non-blocking), for a test that writes or reads it on a thread of
  // its own while the event loop runs: a sender at full speed or at a given rate.
  int masterFd() const { return master_; }

  // Bytes written that wait at the port: none once the port has read everything.
  size_t waitingAtPort() const;

 private:
  // Writes every byte, running the loop while the terminal is full; tells whether it had to.
  bool writeAll(std::string_view bytes);
  void drain(std::string& into);

  int16_t port_;
  int master_ = -1;
  int slave_ = -1;
  std::string devicePath_;
  std::string variable_;
  bool hadPrevious_ = false;
  std::string previous_;
};

}  // namespace corvane::testing
