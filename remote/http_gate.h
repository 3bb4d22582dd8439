// SPDX-License-Identifier: MIT
#pragma once
// The remote's front door: every connection, plain or TLS, comes in here, and nothing reaches
// the WebSocket layer before its request has been read whole within bounds of size and time
// and names a host this remote answers to. The page's few files are answered here too.
//
// A browser lets any page it shows open connections to any address, and a name an attacker
// controls may resolve to this machine (DNS rebinding): so the Host a request names must be
// the remote's own, and a browser's Origin must be the remote's own page.

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "remote/admission.h"
#include "remote/proxy.h"

namespace corvane::remote {

// What may name this remote in a request's Host.
struct HostRule {
  QHostAddress listen;
  QStringList allowed;  // names given with --allow-host, lower case
  // Whether the host part of a Host header (without its port) is one of ours.
  bool accepts(const QString& host) const;
};

// host and port of "host[:port]", "[v6]:port" or an Origin "scheme://authority"; the port is
// -1 when none is given. Nothing when the text is not one.
struct Authority {
  QString host;  // lower case, IPv6 without brackets
  int port = -1;
};
std::optional<Authority> parseAuthority(const QString& text);
// Whether a browser's Origin is the remote's own page as reached through this Host.
bool sameOrigin(const QByteArray& origin, const QByteArray& host, bool tls);

class HttpGate : public QTcpServer {
  Q_OBJECT
 public:
  // Before a connection has presented its token (or been let in without one), it takes one
  // of these places (see Admission); when none is to be had it is closed as it is accepted.
  static constexpr int kWaitingPerAddress = Admission::kPerAddress;
  static constexpr int kWaitingTotal = Admission::kTotal;
  // TLS handshakes under way at once, from one address and in all: each costs a share of a
  // core. Shared as the waiting places are.
  static constexpr int kHandshakesPerAddress = 4;
  static constexpr int kHandshakesTotal = 16;
  // A request must be complete within this, the TLS handshake included.
  static constexpr std::chrono::milliseconds kRequestTime{5000};
  static constexpr qsizetype kRequestLineBytes = 8 * 1024;
  static constexpr qsizetype kHeadBytes = 16 * 1024;
  static constexpr int kHeaders = 64;
  // How long input is still read and dropped after a refusal.
  static constexpr std::chrono::milliseconds kLinger{2000};

  HttpGate(HostRule hosts, QObject* parent = nullptr);

  void setTls(const QSslConfiguration& tls) { tls_ = tls; }
  void setTrustedProxies(TrustedProxies proxies) { proxies_ = std::move(proxies); }
  // Who a connection's client is, where a trusted proxy said so, and whether it came by https.
  static QHostAddress clientOf(const QTcpSocket* socket);
  static bool reachedByHttps(const QTcpSocket* socket);
  bool tls() const { return tls_.has_value(); }

  // The connection has been let in: it no longer takes a waiting place.
  void admitted(QObject* socket);
  // Connections that take a waiting place now.
  int waiting() const { return admission_.waiting(); }
  // TLS handshakes under way.
  int handshaking() const { return handshakes_.waiting(); }

 signals:
  // A WebSocket request, read whole and left unread on the socket for the handshake. The
  // socket is the receiver's now; it still counts as waiting until admitted() or its end.
  void upgrade(QTcpSocket* socket);

 protected:
  void incomingConnection(qintptr handle) override;

 private:
  void readRequest(QTcpSocket* socket);
  void answer(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body,
              bool head, bool close, const QByteArray& extra = {});
  void linger(QTcpSocket* socket);
  void release(QObject* socket);
  void listenFor(QTcpSocket* socket);

  HostRule hosts_;
  std::optional<QSslConfiguration> tls_;
  // Logs a refusal of a connection, a flood of them as a line a minute.
  void refused(const QTcpSocket* socket, const QString& what);
  Admission admission_;
  RefusalLog refusals_;
  QTimer refusalsTold_;
  Admission handshakes_{Admission::Clock::now, kHandshakesPerAddress, kHandshakesTotal};
  TrustedProxies proxies_;
};

}  // namespace corvane::remote
