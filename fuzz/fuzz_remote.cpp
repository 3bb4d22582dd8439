// SPDX-License-Identifier: MIT
// What a peer sends corvane-remote's front door, over a real loopback connection: whatever it
// is, the door answers with a well-formed status line or hands a whole request on as a
// WebSocket, never holds more than its bounds, and frees the connection's waiting place once
// the peer is gone. The first line of the input also goes through the Host and Origin rules,
// and the whole of it, at once and in two pieces, through the frame reader.
#include <QCoreApplication>
#include <QTcpSocket>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "remote/frame_reader.h"
#include "remote/http_gate.h"
#include "tests/support/qt_app.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::ensureEventLoop();
  static remote::HttpGate* gate = [] {
    auto* g = new remote::HttpGate(remote::HostRule{QHostAddress::LocalHost, {"radio.lan"}});
    if (!g->listen(QHostAddress::LocalHost, 0)) std::abort();
    // The WebSocket handshake is Qt's: a request handed on is taken and dropped here.
    QObject::connect(g, &remote::HttpGate::upgrade, [](QTcpSocket* s) {
      s->abort();
      s->deleteLater();
    });
    return g;
  }();
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  const QString firstLine = QString::fromLatin1(input.left(input.indexOf('\n')));
  if (const auto a = remote::parseAuthority(firstLine)) {
    if (a->host.isEmpty() || a->port < -1 || a->port > 65535) std::abort();
    (void)remote::sameOrigin(input.left(200), firstLine.toLatin1(), size & 1);
  }

  {
    // How the bytes are cut never matters, and no message is over its limit.
    constexpr uint64_t kLimit = 300;
    remote::FrameReader whole(kLimit), pieces(kLimit);
    std::string a, b;
    const auto into = [&](std::string& seen) {
      return [&seen](remote::FrameReader::Event e) {
        if (e.kind == remote::FrameReader::Kind::Text && e.payload.size() > kLimit) std::abort();
        seen += std::to_string(static_cast<int>(e.kind)) + ":" + std::to_string(e.code) + ":" +
                e.payload + "\n";
      };
    };
    const auto* bytes = reinterpret_cast<const char*>(data);
    const size_t cut = size / 2;
    whole.feed(bytes, size, into(a));
    pieces.feed(bytes, cut, into(b));
    pieces.feed(bytes + cut, size - cut, into(b));
    if (a != b) std::abort();
  }

  QTcpSocket peer;
  QByteArray answer;
  bool closed = false;
  QObject::connect(&peer, &QTcpSocket::readyRead, [&] { answer += peer.readAll(); });
  QObject::connect(&peer, &QTcpSocket::disconnected, [&] { closed = true; });
  peer.connectToHost(QHostAddress::LocalHost, gate->serverPort());
  if (!peer.waitForConnected(5000)) std::abort();
  peer.write(input);
  // Taken by the door before anything else: the wait for its place to be free again at the end
  // means nothing until then, and peers the door never took would fill the listen queue.
  testing::runUntil([&] { return gate->waiting() > 0 || closed || !answer.isEmpty(); },
                    std::chrono::seconds(5));
  // A request whole by its head is answered at once; one that is not waits for more, which
  // this peer never sends: it leaves.
  if (input.contains("\r\n\r\n"))
    testing::runUntil([&] { return closed || answer.contains("\r\n\r\n"); },
                      std::chrono::seconds(2));
  if (!answer.isEmpty()) {
    if (!answer.startsWith("HTTP/1.1 ") || answer.size() < 12) std::abort();
    const int status = answer.mid(9, 3).toInt();
    if (status < 200 || status > 599) std::abort();
  }
  peer.abort();
  testing::runUntil([&] { return gate->waiting() == 0; }, std::chrono::seconds(5));
  if (gate->waiting() != 0) std::abort();
  return 0;
}
