// SPDX-License-Identifier: MIT
#pragma once
// A WebSocket client of our own for the remote's tests and benchmark, over a plain TCP socket,
// so that a test can send what a browser never would (bad UTF-8, oversized frames) and can
// stop reading, as a stalled peer does.

#include <QByteArray>
#include <QSslSocket>
#include <chrono>
#include <deque>
#include <functional>
#include <vector>

namespace corvane::remote::testing {

class WsPeer {
 public:
  WsPeer();
  // Connects to 127.0.0.1:port and asks for `path`; true once the server agreed.
  bool open(quint16 port, const QByteArray& path = "/ws",
            std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // The same over TLS, trusting whatever certificate the server shows.
  bool openEncrypted(quint16 port, const QByteArray& path = "/ws",
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // One text message (the bytes as given, even when they are not UTF-8).
  void sendText(const QByteArray& text);
  // One frame of any opcode, masked as a client's must be.
  void sendFrame(int opcode, const QByteArray& payload, bool fin = true);
  static QByteArray frame(int opcode, const QByteArray& payload, bool fin = true,
                          bool masked = true);
  // Stops taking bytes from the socket: the server's output piles up behind it.
  void stopReading();
  void resumeReading();
  // Header lines ("Origin: …\r\n") sent with the opening request.
  QByteArray extraHeaders;
  // Bytes sent in the same write as the opening request, after it.
  QByteArray alsoSend;
  // The address to connect from (another loopback address is another peer); any when null.
  QHostAddress from;
  // Whether pings are answered; a peer that does not answer looks gone.
  bool answerPings = true;

  // Text messages received so far, oldest first, and the time each one arrived.
  const std::vector<QByteArray>& messages() const { return messages_; }
  const std::vector<std::chrono::steady_clock::time_point>& arrivals() const { return arrivals_; }
  // Called for every text message as it arrives, besides keeping it.
  std::function<void(const QByteArray&)> onMessage;
  // Whether messages are kept; a load run only counts them.
  bool keep = true;
  size_t count() const { return count_; }

  bool closed() const { return closed_; }
  int closeCode() const { return closeCode_; }
  QByteArray closeReason() const { return closeReason_; }
  QSslSocket& socket() { return socket_; }

 private:
  void readFrames();
  bool handshake(quint16 port, const QByteArray& path, std::chrono::milliseconds timeout);

  QSslSocket socket_;
  QByteArray in_;
  QByteArray partial_;
  bool upgraded_ = false;
  bool reading_ = true;
  bool closed_ = false;
  int closeCode_ = 0;
  QByteArray closeReason_;
  std::vector<QByteArray> messages_;
  std::vector<std::chrono::steady_clock::time_point> arrivals_;
  size_t count_ = 0;
};

}  // namespace corvane::remote::testing
