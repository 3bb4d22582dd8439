// SPDX-License-Identifier: MIT
#include "remote/http_gate.h"

#include <sys/socket.h>

#include <QFile>
#include <QNetworkInterface>
#include <QTimer>
#include <algorithm>
#include <iostream>

#include "common/options.h"

namespace corvane::remote {
namespace {

// The page's files, by the path a browser asks for.
struct PageFile {
  const char* path;
  const char* resource;
  const char* type;
};
// A request's path is compared whole with these and never made into a file name, so nothing
// outside this table can be fetched.
constexpr PageFile kPage[] = {
    {"/", ":/remote/page/index.html", "text/html; charset=utf-8"},
    {"/remote.css", ":/remote/page/remote.css", "text/css; charset=utf-8"},
    {"/remote.js", ":/remote/page/remote.js", "text/javascript; charset=utf-8"},
    {"/manifest.webmanifest", ":/remote/page/manifest.webmanifest", "application/manifest+json"},
    {"/icon-192.png", ":/remote/page/icon-192.png", "image/png"},
    {"/icon-512.png", ":/remote/page/icon-512.png", "image/png"},
    {"/favicon.ico", ":/remote/page/icon-192.png", "image/png"},
};

const char* reasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 421:
      return "Misdirected Request";
    case 426:
      return "Upgrade Required";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

constexpr const char* kClientProperty = "corvaneClient";
constexpr const char* kHttpsProperty = "corvaneHttps";

}  // namespace

QHostAddress HttpGate::clientOf(const QTcpSocket* socket) {
  const QVariant said = socket->property(kClientProperty);
  return said.isValid() ? QHostAddress(said.toString()) : socket->peerAddress();
}

bool HttpGate::reachedByHttps(const QTcpSocket* socket) {
  return qobject_cast<const QSslSocket*>(socket) || socket->property(kHttpsProperty).toBool();
}

namespace {

void log(const QTcpSocket* socket, const QString& what) {
  std::cerr << "corvane-remote: " << HttpGate::clientOf(socket).toString().toStdString() << ": "
            << what.toStdString() << std::endl;
}

// A request head: the request line and its header fields, names in lower case.
struct Request {
  QByteArray method, target, version;
  QMultiMap<QByteArray, QByteArray> fields;
  QByteArray field(const char* name) const { return fields.value(name).trimmed(); }
  // Every value of a field, in the order they came.
  QList<QByteArray> all(const char* name) const {
    QList<QByteArray> values = fields.values(name);
    std::reverse(values.begin(), values.end());
    return values;
  }
  bool hasToken(const char* name, const char* token) const {
    for (const QByteArray& value : fields.values(name))
      for (const QByteArray& part : value.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    return false;
  }
};

}  // namespace

std::optional<Authority> parseAuthority(const QString& text) {
  const QString field = text.trimmed();
  const std::optional<common::HostPort> split = common::splitHostPort(field);
  if (!split) return std::nullopt;
  // A Host field writes an IPv6 address in brackets, and only that: a bare one (which an
  // option may name) is no host of a Host field.
  const bool bracketed = field.startsWith('[');
  if (bracketed != (QHostAddress(split->host).protocol() == QAbstractSocket::IPv6Protocol))
    return std::nullopt;
  if ((!bracketed && split->host.contains(':')) || split->host.contains('/') ||
      split->host.contains('@'))
    return std::nullopt;
  Authority a;
  a.host = split->host.toLower();
  if (!split->port.isNull()) {
    const std::optional<quint16> port = common::portNumber(split->port, 0);
    if (!port) return std::nullopt;
    a.port = *port;
  }
  return a;
}

bool sameOrigin(const QByteArray& origin, const QByteArray& host, bool tls) {
  const QString scheme = tls ? "https://" : "http://";
  const QString text = QString::fromLatin1(origin);
  if (!text.startsWith(scheme, Qt::CaseInsensitive)) return false;
  const auto from = parseAuthority(text.mid(scheme.size()));
  const auto to = parseAuthority(QString::fromLatin1(host));
  if (!from || !to) return false;
  const int defaultPort = tls ? 443 : 80;
  const QHostAddress a(from->host), b(to->host);
  // Literal addresses are compared as addresses, so "::1" equals "0:0:0:0:0:0:0:1"; names are
  // compared as text, already in lower case.
  const bool sameHost = a.isNull() ? from->host == to->host : a.isEqual(b);
  return sameHost &&
         (from->port < 0 ? defaultPort : from->port) == (to->port < 0 ? defaultPort : to->port);
}

// Holding requests to known names keeps out a page from elsewhere whose own name has been made to
// resolve to this machine. The name is lowered before the lookup, so entries in allowed must be in
// lower case to match.
bool HostRule::accepts(const QString& name) const {
  const QString host = name.toLower();
  if (allowed.contains(host)) return true;
  const QHostAddress literal(host);
  if (!literal.isNull()) {
    if (listen == QHostAddress::AnyIPv4 || listen == QHostAddress::AnyIPv6 ||
        listen == QHostAddress::Any) {
      // Reached by any address of this machine.
      for (const QHostAddress& own : QNetworkInterface::allAddresses())
        if (own.isEqual(literal, QHostAddress::TolerantConversion)) return true;
      return false;
    }
    return listen.isEqual(literal, QHostAddress::TolerantConversion);
  }
  // A loopback remote is reached by its name too, and no one else can answer to that name.
  return listen.isLoopback() && (host == "localhost" || host.endsWith(".localhost"));
}

HttpGate::HttpGate(HostRule hosts, QObject* parent)
    : QTcpServer(parent), hosts_(std::move(hosts)), refusals_([](const QString& line) {
        std::cerr << "corvane-remote: " << line.toStdString() << std::endl;
      }) {
  refusalsTold_.setInterval(RefusalLog::kWindow);
  connect(&refusalsTold_, &QTimer::timeout, this, [this] { refusals_.flush(); });
  refusalsTold_.start();
}

void HttpGate::refused(const QTcpSocket* socket, const QString& what) {
  refusals_.refused(clientOf(socket).toString(), what);
}

void HttpGate::incomingConnection(qintptr handle) {
  // A plain socket unless TLS is asked for: the WebSocket layer waits for encrypted writes on
  // any TLS socket, encrypted or not.
  QTcpSocket* socket = tls_ ? new QSslSocket(this) : new QTcpSocket(this);
  if (!socket->setSocketDescriptor(handle)) {
    delete socket;
    return;
  }
  const QHostAddress peer = socket->peerAddress();
  if (tls_) {
    const Admission::Verdict handshake = handshakes_.enter(socket, peerKey(peer));
    if (!handshake.entered) {
      refused(socket, "too many TLS handshakes under way");
      socket->abort();
      socket->deleteLater();
      return;
    }
    if (handshake.evicted) {
      auto* gone = static_cast<QTcpSocket*>(const_cast<void*>(handshake.evicted));
      refused(gone, "closed a TLS handshake to make room for another address's");
      gone->abort();
    }
  }
  // A trusted proxy's connections are told apart by their clients once their requests say who.
  const Admission::Verdict verdict = admission_.enter(
      socket, peerKey(peer), proxies_.trusts(peer) ? kWaitingTotal : kWaitingPerAddress);
  if (!verdict.entered) {
    // Closed at once, so that a crowd of silent connections cannot exhaust the descriptors.
    handshakes_.leave(socket);
    refused(socket, "too many connections waiting for their token");
    socket->abort();
    socket->deleteLater();
    return;
  }
  if (verdict.evicted) {
    // Still alive: a place is given up when its connection goes.
    auto* gone = static_cast<QTcpSocket*>(const_cast<void*>(verdict.evicted));
    refused(gone, "closed a waiting connection to make room for another address's");
    gone->abort();
  }
  connect(socket, &QObject::destroyed, this, [this](QObject* gone) { release(gone); });
  listenFor(socket);
  // What is read and not yet taken is bounded: over it the request is refused.
  socket->setReadBufferSize(kHeadBytes + 1);

  auto* deadline = new QTimer(socket);
  deadline->setObjectName("deadline");
  deadline->setSingleShot(true);
  connect(deadline, &QTimer::timeout, socket, [this, socket] {
    auto* secure = qobject_cast<QSslSocket*>(socket);
    if (socket->bytesAvailable() > 0 && (!secure || secure->isEncrypted())) {
      log(socket, "a request not complete in time");
      answer(socket, 408, "text/plain", "the request did not come whole in time\n", false, true);
    } else {
      socket->abort();
      socket->deleteLater();
    }
  });
  deadline->start(kRequestTime);
  connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QIODevice::readyRead, this, [this, socket] { readRequest(socket); });
  connect(socket, &QAbstractSocket::errorOccurred, socket, [socket] {
    if (socket->state() != QAbstractSocket::ConnectedState) socket->deleteLater();
  });
  if (auto* secure = qobject_cast<QSslSocket*>(socket)) {
    connect(secure, &QSslSocket::sslErrors, secure, [secure] { secure->abort(); });
    secure->setSslConfiguration(*tls_);
    secure->startServerEncryption();
  }
}

// Until this call or its destruction, an upgraded socket still counts against the waiting limits.
void HttpGate::admitted(QObject* socket) {
  release(socket);
}

void HttpGate::release(QObject* socket) {
  admission_.leave(socket);
  handshakes_.leave(socket);
}

// What a waiting connection sends, and the end of its TLS handshake, keep it from looking
// silent.
void HttpGate::listenFor(QTcpSocket* socket) {
  connect(socket, &QIODevice::readyRead, this, [this, socket] { admission_.heard(socket); });
  if (auto* secure = qobject_cast<QSslSocket*>(socket))
    connect(secure, &QSslSocket::encrypted, this, [this, socket] {
      admission_.heard(socket);
      handshakes_.leave(socket);
    });
}

void HttpGate::answer(QTcpSocket* socket, int status, const QByteArray& type,
                      const QByteArray& body, bool head, bool close, const QByteArray& extra) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " " + reasonOf(status) + "\r\n";
  out += "Content-Type: " + type + "\r\n";
  out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  // The page talks to its own origin only, runs no script but its own, and is framed nowhere.
  out +=
      "Content-Security-Policy: default-src 'self'; connect-src 'self'; img-src 'self' data:; "
      "manifest-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'\r\n"
      "X-Content-Type-Options: nosniff\r\n"
      "X-Frame-Options: DENY\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "Cache-Control: no-cache\r\n";
  // Once by https, always by https.
  if (reachedByHttps(socket)) out += "Strict-Transport-Security: max-age=31536000\r\n";
  out += extra;
  out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
  out += "\r\n";
  if (!head) out += body;
  socket->write(out);
  if (close) linger(socket);
}

// Takes the socket out of request handling first, so that late input is not parsed as another
// request.
void HttpGate::linger(QTcpSocket* socket) {
  disconnect(socket, &QIODevice::readyRead, this, nullptr);
  // Left running, it could send a second answer or cut the connection while the first is still
  // going out.
  if (QTimer* deadline = socket->findChild<QTimer*>("deadline")) deadline->stop();
  // Closing with input unread would reset the connection and lose the answer on its way. So
  // the answer goes out, the sending side is shut, and what still comes is read and dropped
  // for a moment before the connection goes.
  connect(socket, &QIODevice::readyRead, socket,
          [socket] { socket->skip(socket->bytesAvailable()); });
  if (qobject_cast<QSslSocket*>(socket)) {
    // TLS ends with its own word, once the answer is out.
    socket->disconnectFromHost();
  } else {
    // Shutting the sending side before the buffer is empty would cut the answer short, so this is
    // tried after every write and acts only once nothing is left.
    auto shut = [socket] {
      if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
        ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    };
    connect(socket, &QIODevice::bytesWritten, socket, shut);
    socket->flush();
    // Covers the case where flush has already sent everything.
    shut();
  }
  // Input already buffered may bring no further readyRead, so it is dropped here.
  socket->skip(socket->bytesAvailable());
  QTimer::singleShot(kLinger, socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
}

void HttpGate::readRequest(QTcpSocket* socket) {
  while (socket->bytesAvailable() > 0) {
    const QByteArray seen = socket->peek(kHeadBytes + 1);
    const qsizetype lineEnd = seen.indexOf("\r\n");
    if ((lineEnd < 0 && seen.size() > kRequestLineBytes) || lineEnd > kRequestLineBytes) {
      log(socket, "a request line too long");
      return answer(socket, 414, "text/plain", "the request line is too long\n", false, true);
    }
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0 && seen.size() > kHeadBytes) {
      log(socket, "request headers too large");
      return answer(socket, 431, "text/plain", "the request's headers are too large\n", false,
                    true);
    }
    if (end < 0) return;  // more is to come, within the deadline

    Request r;
    const QList<QByteArray> lines = seen.left(end).split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/1.")) {
      log(socket, "a malformed request");
      return answer(socket, 400, "text/plain", "a malformed request\n", false, true);
    }
    r.method = first[0];
    r.target = first[1];
    r.version = first[2];
    if (lines.size() - 1 > kHeaders) {
      log(socket, "too many request headers");
      return answer(socket, 431, "text/plain", "too many header fields\n", false, true);
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
      QByteArray line = lines[i];
      if (line.endsWith('\r')) line.chop(1);
      const qsizetype colon = line.indexOf(':');
      // A field name is a token: no space before its colon (which two parsers may read
      // differently), and no line folded onto the one before.
      const QByteArray name = line.left(colon);
      if (colon <= 0 || name.contains(' ') || name.contains('\t')) {
        log(socket, "a malformed header field");
        return answer(socket, 400, "text/plain", "a malformed header field\n", false, true);
      }
      r.fields.insert(name.toLower(), line.mid(colon + 1));
    }
    const bool head = r.method == "HEAD";
    if (proxies_.trusts(socket->peerAddress())) {
      const TrustedProxies::Client client =
          proxies_.clientOf(socket->peerAddress(), r.all("forwarded"), r.all("x-forwarded-for"),
                            r.all("x-forwarded-proto"));
      socket->setProperty(kClientProperty, client.address.toString());
      socket->setProperty(kHttpsProperty, client.https);
      if (!admission_.rekey(socket, peerKey(client.address))) {
        refused(socket, "too many connections waiting for their token");
        return answer(socket, 503, "text/plain", "too many connections wait from this address\n",
                      head, true);
      }
    }
    const bool close = r.hasToken("connection", "close") ||
                       (r.version == "HTTP/1.0" && !r.hasToken("connection", "keep-alive"));

    const QByteArray hostField = r.field("host");
    const auto host = parseAuthority(QString::fromLatin1(hostField));
    if (r.fields.count("host") != 1 || !host || !hosts_.accepts(host->host)) {
      log(socket, "refused a request for host \"" + QString::fromLatin1(hostField.left(200)) +
                      "\"; --allow-host NAME lets a name in");
      return answer(socket, 421, "text/plain", "this remote does not answer to that host name\n",
                    head, true);
    }
    // The remote takes no bodies: nothing it serves needs one.
    if (r.fields.contains("transfer-encoding") ||
        (r.fields.contains("content-length") && r.field("content-length") != "0")) {
      log(socket, "a request with a body");
      return answer(socket, 413, "text/plain", "this remote takes no request bodies\n", head, true);
    }
    const QByteArray path =
        r.target.left(r.target.indexOf('?') < 0 ? r.target.size() : r.target.indexOf('?'));
    if (path == "/ws") {
      if (!r.hasToken("upgrade", "websocket")) {
        socket->read(end + 4);
        answer(socket, 426, "text/plain", "a WebSocket: connect with ws:// or wss://\n", head,
               close, "Upgrade: websocket\r\n");
        if (close) return;
        continue;
      }
      // What the WebSocket layer would refuse by closing without a word is answered here.
      const QByteArray key = QByteArray::fromBase64(r.field("sec-websocket-key"),
                                                    QByteArray::AbortOnBase64DecodingErrors);
      if (r.method != "GET" || r.fields.count("sec-websocket-key") != 1 || key.size() != 16 ||
          !r.hasToken("connection", "upgrade")) {
        log(socket, "a malformed WebSocket request");
        return answer(socket, 400, "text/plain",
                      "a WebSocket request is a GET with Connection: Upgrade and a key of 16 "
                      "bytes in base64\n",
                      head, true);
      }
      if (r.field("sec-websocket-version") != "13") {
        log(socket, "a WebSocket request of another version");
        return answer(socket, 426, "text/plain", "WebSocket version 13 only\n", head, true,
                      "Sec-WebSocket-Version: 13\r\n");
      }
      // A browser's page from elsewhere is refused before anything is upgraded.
      if (r.fields.contains("origin") &&
          !sameOrigin(r.field("origin"), hostField, reachedByHttps(socket))) {
        log(socket, "refused a WebSocket from the page of another origin");
        return answer(socket, 403, "text/plain", "this remote answers only its own page\n", head,
                      true);
      }
      // Left unread: the WebSocket handshake reads it. Its end is the WebSocket's now.
      for (const char* signal : {SIGNAL(readyRead()), SIGNAL(disconnected()),
                                 SIGNAL(errorOccurred(QAbstractSocket::SocketError))})
        socket->disconnect(signal);
      if (auto* secure = qobject_cast<QSslSocket*>(socket))
        secure->disconnect(SIGNAL(sslErrors(QList<QSslError>)));
      delete socket->findChild<QTimer*>("deadline");
      listenFor(socket);
      emit upgrade(socket);
      return;
    }
    socket->read(end + 4);
    const PageFile* file = nullptr;
    for (const PageFile& f : kPage)
      if (path == f.path) file = &f;
    if (!file) {
      answer(socket, 404, "text/plain", "not found\n", head, close);
    } else if (r.method != "GET" && !head) {
      answer(socket, 405, "text/plain", "only GET and HEAD\n", false, close,
             "Allow: GET, HEAD\r\n");
    } else {
      QFile f(file->resource);
      if (f.open(QIODevice::ReadOnly))
        answer(socket, 200, file->type, f.readAll(), head, close);
      else
        answer(socket, 404, "text/plain", "not found\n", head, close);
    }
    if (close) return;
    // The next request on this connection has its own time.
    if (QTimer* deadline = socket->findChild<QTimer*>("deadline")) deadline->start(kRequestTime);
  }
}

}  // namespace corvane::remote
