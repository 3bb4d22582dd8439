// SPDX-License-Identifier: MIT
#include "remote/ws_peer_testing.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTimer>

namespace corvane::remote::testing {

// Both handlers run only while Qt processes events, so what has arrived shows up inside handshake
// or while a caller turns the event loop. While reading is paused readyRead does nothing, and the
// bytes stay in the socket.
WsPeer::WsPeer() {
  QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
    if (reading_) readFrames();
  });
  QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { closed_ = true; });
}

bool WsPeer::open(quint16 port, const QByteArray& path, std::chrono::milliseconds timeout) {
  // Binding must come before connecting: it fixes the address the server sees this peer come from.
  if (!from.isNull()) socket_.bind(from);
  socket_.connectToHost(QHostAddress::LocalHost, port);
  return handshake(port, path, timeout);
}

bool WsPeer::openEncrypted(quint16 port, const QByteArray& path,
                           std::chrono::milliseconds timeout) {
  // Any certificate is accepted, a self-signed one included.
  socket_.setPeerVerifyMode(QSslSocket::VerifyNone);
  if (!from.isNull()) socket_.bind(from);
  socket_.connectToHostEncrypted("127.0.0.1", port);
  return handshake(port, path, timeout);
}

bool WsPeer::handshake(quint16 port, const QByteArray& path, std::chrono::milliseconds timeout) {
  QByteArray key(16, '\0');
  for (auto& c : key) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
  // The socket queues this until it is connected, and encrypted if asked for. The blank line that
  // ends the request follows extraHeaders directly, so each header in there must bring its own
  // CRLF; alsoSend leaves in the same write, before the server has answered.
  socket_.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                "\r\nUpgrade: websocket\r\n"
                "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " +
                key.toBase64() + "\r\n" + extraHeaders + "\r\n" + alsoSend);
  bool expired = false;
  QTimer guard;
  // The timer also wakes the loop below, which sleeps until some event comes and would otherwise
  // wait forever on a silent server.
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] { expired = true; });
  guard.start(timeout);
  while (!upgraded_ && !closed_ && !expired)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return upgraded_;
}

void WsPeer::sendText(const QByteArray& text) {
  sendFrame(0x1, text);
}

void WsPeer::sendFrame(int opcode, const QByteArray& payload, bool fin) {
  socket_.write(frame(opcode, payload, fin));
}

QByteArray WsPeer::frame(int opcode, const QByteArray& payload, bool fin, bool masked) {
  QByteArray frame;
  // The top bit marks the last frame of a message: a whole text message starts with 0x81, one to
  // be continued with 0x01.
  frame += static_cast<char>((fin ? 0x80 : 0) | opcode);
  const qsizetype n = payload.size();
  const char maskBit = masked ? char(0x80) : char(0);
  // Lengths up to 125 fit the second byte; 126 and 127 there announce two or eight length bytes,
  // high byte first. A payload of 200 gives 126, 0x00, 0xC8.
  if (n < 126) {
    frame += static_cast<char>(maskBit | n);
  } else if (n < 65536) {
    frame += static_cast<char>(maskBit | 126);
    frame += static_cast<char>(n >> 8);
    frame += static_cast<char>(n & 0xFF);
  } else {
    frame += static_cast<char>(maskBit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((n >> shift) & 0xFF);
  }
  if (!masked) return frame + payload;
  const quint32 mask = QRandomGenerator::global()->generate();
  char m[4] = {static_cast<char>(mask >> 24), static_cast<char>(mask >> 16),
               static_cast<char>(mask >> 8), static_cast<char>(mask)};
  frame.append(m, 4);
  QByteArray body = payload;
  for (qsizetype i = 0; i < body.size(); ++i) body[i] = static_cast<char>(body[i] ^ m[i % 4]);
  return frame + body;
}

void WsPeer::stopReading() {
  reading_ = false;
  // With a bounded buffer Qt stops taking bytes from the system once it is full, so the server's
  // output backs up on its side.
  socket_.setReadBufferSize(4096);
}

void WsPeer::resumeReading() {
  reading_ = true;
  socket_.setReadBufferSize(0);
  // Bytes that came during the pause have had their readyRead already, so they are read here
  // without waiting for another.
  readFrames();
}

void WsPeer::readFrames() {
  in_ += socket_.readAll();
  if (!upgraded_) {
    const qsizetype end = in_.indexOf("\r\n\r\n");
    if (end < 0) return;
    if (!in_.startsWith("HTTP/1.1 101")) {
      socket_.close();
      closed_ = true;
      return;
    }
    upgraded_ = true;
    // Frames may arrive right behind the response; they stay in the buffer and are parsed below.
    in_.remove(0, end + 4);
  }
  // Frames are taken from the front and the rest kept once at the end: a large backlog
  // read at once must not be moved for every frame.
  qsizetype at = 0;
  auto byte = [&](qsizetype i) { return static_cast<unsigned char>(in_[at + i]); };
  for (;;) {
    const qsizetype left = in_.size() - at;
    if (left < 2) break;
    qsizetype header = 2;
    quint64 length = byte(1) & 0x7F;
    if (length == 126) {
      if (left < 4) break;
      length = (byte(2) << 8) | byte(3);
      header = 4;
    } else if (length == 127) {
      if (left < 10) break;
      length = 0;
      for (int i = 2; i < 10; ++i) length = (length << 8) | byte(i);
      header = 10;
    }
    // An incomplete frame waits for the next call. The comparison is unsigned, so a huge announced
    // length cannot turn negative and pass.
    if (static_cast<quint64>(left - header) < length) break;
    const int opcode = byte(0) & 0x0F;
    const bool fin = byte(0) & 0x80;
    const QByteArray payload = in_.mid(at + header, static_cast<qsizetype>(length));
    at += header + static_cast<qsizetype>(length);
    if (opcode == 0x9) {
      if (answerPings) sendFrame(0xA, payload);
    } else if (opcode == 0x8) {
      // The code is two bytes, high first: 0x03 0xF0 is 1008. 1005 is the protocol's number for a
      // close that carries none.
      closeCode_ = payload.size() >= 2 ? (static_cast<unsigned char>(payload[0]) << 8) |
                                             static_cast<unsigned char>(payload[1])
                                       : 1005;
      closeReason_ = payload.mid(2);
      if (!closed_) sendFrame(0x8, payload.left(2));
      closed_ = true;
      socket_.disconnectFromHost();
    } else if (opcode == 0x1 || opcode == 0x0) {
      // Control frames between the fragments of a message leave partial_ alone.
      partial_ += payload;
      if (fin) {
        ++count_;
        if (onMessage) onMessage(partial_);
        if (keep) {
          messages_.push_back(partial_);
          arrivals_.push_back(std::chrono::steady_clock::now());
        }
        partial_.clear();
      }
    }
  }
  in_.remove(0, at);
}

}  // namespace corvane::remote::testing
