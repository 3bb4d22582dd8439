// SPDX-License-Identifier: MIT
#include "remote/server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QMetaEnum>
#include <QPromise>
#include <QWebSocketProtocol>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "protocol/statement.h"

// The page lives in a static library: its resources are registered by hand.
static void registerPage() {
  Q_INIT_RESOURCE(remote);
}

namespace corvane::remote {
namespace {

QByteArray lineOf(const protocol::Message& m) {
  return QByteArray::fromStdString(protocol::line(m));
}

QByteArray tokenJson(protocol::Token::Word word) {
  return lineOf(protocol::Token{word});
}

// Pings go at least this often: under every common reverse proxy's idle timeout (nginx's is
// 60 s), so that an open page stays behind one.
constexpr int kPingMs = 30000;
// RFC 6455's "try again later", which Qt does not name.
constexpr auto kTryAgainLater = static_cast<QWebSocketProtocol::CloseCode>(1013);
// A client that will not read its close frame is cut off after this.
constexpr int kCloseGraceMs = 10000;
// How long a refused client must have sent nothing before its connection is closed.
constexpr std::chrono::milliseconds kQuietBeforeClose{200};

// Browsers let any page open a WebSocket to any address, this one included: a page the user
// visits elsewhere could drive the receiver through the user's own browser. So a browser's
// connection (it always names its Origin) must come from the remote's own page; programs that
// name no Origin are let in.
bool fromOwnPage(const QWebSocket& socket, bool https) {
  const QByteArray origin = socket.request().rawHeader("Origin");
  if (origin.isEmpty()) return true;
  return sameOrigin(origin, socket.request().rawHeader("Host"), https);
}

}  // namespace

Server::Server(Settings settings, Receiver& receiver, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      receiver_(receiver),
      gate_(HostRule{settings_.address, settings_.allowedHosts}),
      ws_("corvane-remote", QWebSocketServer::NonSecureMode) {
  registerPage();
  gate_.setTrustedProxies(settings_.trustedProxies);
  ws_.setHandshakeTimeout(HttpGate::kRequestTime);
  connect(&gate_, &HttpGate::upgrade, this, &Server::upgraded);
  connect(&ws_, &QWebSocketServer::newConnection, this, &Server::accept);
  connect(&receiver_, &Receiver::connectionStateChanged, this, [this] {
    portOverride_.clear();
    broadcastState();
  });
  connect(&receiver_, &Receiver::poweredChanged, this, &Server::broadcastState);
  connect(&receiver_, &Receiver::poweredChanged, this, &Server::powerChanged);
  connect(&lineup_, &lineup::Lineup::walkFinished, this, &Server::walked);
  rewalk_.setInterval(lineup::kRewalkMs);
  connect(&rewalk_, &QTimer::timeout, this, [this] { lineup_.walk(&receiver_); });
  connect(&signalPoll_, &QTimer::timeout, this, [this] { receiver_.requestSignalQuality(); });
}

Server::~Server() = default;

bool Server::listen(QString* why) {
  if (settings_.network) {
    port_ = gate_.listen(settings_.address, settings_.port) ? gate_.serverPort() : 0;
    if (port_ == 0) {
      *why = QString("cannot listen on %1 port %2")
                 .arg(settings_.address.toString())
                 .arg(settings_.port);
      return false;
    }
  }
  if (settings_.socketDescriptor >= 0) {
    activated_ =
        std::make_unique<QSocketNotifier>(settings_.socketDescriptor, QSocketNotifier::Read);
    connect(activated_.get(), &QSocketNotifier::activated, this, &Server::acceptHandedOver);
    // A client that started the remote waits on it already.
    QMetaObject::invokeMethod(this, &Server::acceptHandedOver, Qt::QueuedConnection);
    return true;
  }
  return settings_.socketPath.isEmpty() || listenLocal(why);
}

bool Server::listenLocal(QString* why) {
  const QString& path = settings_.socketPath;
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(name.constData(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      *why = path + " exists and is not a socket";
      return false;
    }
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(5000)) {
      *why = "another program serves " + path;
      return false;
    }
    // Left by a remote that did not end in order: no one answers on it.
    ::unlink(name.constData());
  }
  // Made in a private folder first and moved into place with its mode, so that no one can
  // connect in between; then narrowed to the exact mode asked for.
  QLocalServer::SocketOptions options = QLocalServer::UserAccessOption;
  if (settings_.socketMode & 070) options |= QLocalServer::GroupAccessOption;
  if (settings_.socketMode & 007) options |= QLocalServer::OtherAccessOption;
  local_.setSocketOptions(options);
  if (!local_.listen(path)) {
    *why = "cannot serve the local socket " + path + ": " + local_.errorString();
    return false;
  }
  if (::chmod(name.constData(), static_cast<mode_t>(settings_.socketMode)) != 0) {
    *why = "cannot set the mode of " + path + ": " + QString::fromLocal8Bit(strerror(errno));
    local_.close();
    return false;
  }
  connect(&local_, &QLocalServer::newConnection, this, [this] {
    while (local_.hasPendingConnections()) acceptLocal(local_.nextPendingConnection());
  });
  return true;
}

// systemd's socket is served by hand: a QLocalServer would remove its file when it closes,
// and the next client could no longer start the remote.
void Server::acceptHandedOver() {
  for (;;) {
    const int fd =
        ::accept4(settings_.socketDescriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        // The client stays in the backlog and the notifier would fire at once again: look
        // again in a moment, when descriptors may have been freed.
        activated_->setEnabled(false);
        QTimer::singleShot(1000, this, [this] { activated_->setEnabled(true); });
      }
      return;  // all taken (EAGAIN), or nothing to be done about it now
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd)) {
      ::close(fd);
      delete socket;
      continue;
    }
    acceptLocal(socket);
  }
}

void Server::acceptLocal(QLocalSocket* socket) {
  auto client = std::make_unique<Client>();
  Client& c = *client;
  c.id = nextId_++;
  c.local = socket;
  c.from = "the local socket";
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                   &size) == 0)
    c.from = QString("the local socket (uid %1, pid %2)").arg(peer.uid).arg(peer.pid);
  std::cerr << "corvane-remote: client " << c.id << " on " << c.from.toStdString() << std::endl;
  socket->setReadBufferSize(kReadAheadBytes);
  const uint64_t id = c.id;
  clients_.emplace(id, std::move(client));
  connect(socket, &QLocalSocket::readyRead, this, [this, id] {
    if (Client* c = find(id)) readLocal(*c);
  });
  connect(
      socket, &QLocalSocket::disconnected, this, [this, id] { drop(id); }, Qt::QueuedConnection);
  // The kernel knows when a local peer goes: no pings, and no idle time to wait out.
  send(c, helloJson());
  admit(c);
}

void Server::readLocal(Client& c) {
  while (c.local && c.local->bytesAvailable() > 0) {
    const QByteArray chunk = c.local->read(kReadAheadBytes);
    if (c.closing) continue;  // read and dropped
    qsizetype start = 0;
    for (qsizetype end; (end = chunk.indexOf('\n', start)) >= 0; start = end + 1) {
      c.partial += chunk.mid(start, end - start);
      received(c, std::exchange(c.partial, {}));
      if (c.closing) break;
    }
    if (c.closing) continue;
    c.partial += chunk.mid(start);
    if (c.partial.size() > settings_.limits.messageBytes)
      refuse(c, protocol::code::kLimit, "message size",
             QString("a line of more than %1 bytes is over the limit")
                 .arg(settings_.limits.messageBytes),
             QWebSocketProtocol::CloseCodeTooMuchData);
  }
}

Policy Server::policyWithReplyTimeout() const {
  // The daemon's requests wait as long as its own Receiver's would.
  Policy p = settings_.policy;
  p.replyTimeoutMs = receiver_.replyTimeout();
  return p;
}

QFuture<void> Server::attach() {
  return receiver_
      .runOnControlThread([this](Component* control) -> Bridge* {
        if (!control) throw Error(Error::CannotCreateControl, "no control", "corvane-remote");
        return new Bridge(
            *control,
            [this](Audience audience, uint64_t client, QByteArray json) {
              QMetaObject::invokeMethod(
                  this, [=, this] { deliver(audience, client, json); }, Qt::QueuedConnection);
            },
            policyWithReplyTimeout(),
            [this](bool open) {
              // A client's own InitializeXM or CloseXM opens or closes the port behind the
              // receiver's back: what it did says what the port is now, until the receiver
              // says more.
              QMetaObject::invokeMethod(
                  this,
                  [this, open] {
                    portOverride_ = open ? "Open" : "Closed";
                    broadcastState();
                  },
                  Qt::QueuedConnection);
            });
      })
      .then(this, [this](Bridge* b) { bridge_ = b; });
}

QFuture<void> Server::detach() {
  Bridge* b = std::exchange(bridge_, nullptr);
  auto closed = std::make_shared<QPromise<void>>();
  closed->start();
  QFuture<void> done = closed->future();
  if (!b) {
    closed->finish();
    return done;
  }
  receiver_.runOnControlThread(
      [b, closed](Component*) { b->close([closed] { closed->finish(); }); });
  return done;
}

Server::Client* Server::find(uint64_t id) {
  auto it = clients_.find(id);
  return it == clients_.end() ? nullptr : it->second.get();
}

void Server::upgraded(QTcpSocket* wire) {
  const QPair<QString, quint16> peer{wire->peerAddress().toString(), wire->peerPort()};
  handedOver_.insert(peer, wire);
  // A handshake that fails leaves the socket with no one: it goes after the handshake's time.
  QTimer::singleShot(2 * HttpGate::kRequestTime, this, [this, peer, w = QPointer(wire)] {
    if (w && handedOver_.value(peer) == w) {
      handedOver_.remove(peer);
      w->abort();
      w->deleteLater();
    }
  });
  ws_.handleConnection(wire);
  // The request was peeked at, not read: tell the handshake it is there.
  QMetaObject::invokeMethod(
      wire,
      [w = QPointer(wire)] {
        if (w) emit w->readyRead();
      },
      Qt::QueuedConnection);
}

void Server::accept() {
  while (ws_.hasPendingConnections()) {
    auto client = std::make_unique<Client>();
    Client& c = *client;
    c.id = nextId_++;
    c.socket.reset(ws_.nextPendingConnection());
    c.socket->setParent(nullptr);
    c.wire = handedOver_.take({c.socket->peerAddress().toString(), c.socket->peerPort()});
    // A peer that has gone already, its close in the same write as its request, holds no place
    // and costs nothing.
    if (c.socket->state() != QAbstractSocket::ConnectedState || !c.wire) {
      c.socket->abort();
      c.socket.release()->deleteLater();
      continue;
    }
    c.peer = HttpGate::clientOf(c.wire);
    c.from = c.peer.toString();
    c.wire->setReadBufferSize(kReadAheadBytes);
    const uint64_t id = c.id;
    clients_.emplace(id, std::move(client));
    watch(c);
    // The WebSocket layer only writes from here on: what the client sends is read here.
    QObject::disconnect(c.wire, &QIODevice::readyRead, c.socket.get(), nullptr);
    connect(c.wire, &QIODevice::readyRead, this, [this, id] { read(id); });
    // Queued: a socket may report its end from inside a send to it, while the clients are walked.
    connect(
        c.socket.get(), &QWebSocket::disconnected, this, [this, id] { drop(id); },
        Qt::QueuedConnection);

    const int idleMs = settings_.limits.idleSeconds * 1000;
    c.idle.setSingleShot(true);
    c.idle.setInterval(idleMs);
    connect(&c.idle, &QTimer::timeout, this, [this, id] {
      if (Client* c = find(id))
        refuse(*c, protocol::code::kLimit, "idle time",
               QString("nothing came from this client for %1 s").arg(settings_.limits.idleSeconds),
               QWebSocketProtocol::CloseCodePolicyViolated);
    });
    // A browser answers pings by itself: a page that is open stays, a vanished peer goes.
    c.ping.setInterval(std::clamp(idleMs / 3, 1, kPingMs));
    connect(&c.ping, &QTimer::timeout, this, [this, id] {
      if (Client* c = find(id)) c->socket->ping();
    });
    c.idle.start();
    c.ping.start();
    // What came right after the request is frames already.
    QMetaObject::invokeMethod(
        this, [this, id] { read(id); }, Qt::QueuedConnection);

    if (!fromOwnPage(*c.socket, HttpGate::reachedByHttps(c.wire))) {
      refuse(c, protocol::code::kOrigin, {}, "this remote answers only its own page",
             QWebSocketProtocol::CloseCodePolicyViolated);
      continue;
    }
    // First of all, so that a client of another version learns it before anything else.
    send(c, helloJson());
    if (!settings_.token) {
      admit(c);
      continue;
    }
    if (auto refused = guard_.refusedFor(c.peer)) {
      refuse(c, protocol::code::kBanned, {},
             QString("too many bad tokens from this address: refused for another %1 s")
                 .arg(refused->count()),
             QWebSocketProtocol::CloseCodePolicyViolated, refused->count());
      continue;
    }
    send(c, tokenJson(protocol::Token::Word::Required));
    QTimer::singleShot(settings_.limits.tokenSeconds * 1000, this, [this, id] {
      Client* c = find(id);
      if (c && !c->admitted && !c->checking)
        refuse(*c, protocol::code::kTokenLate, {},
               QString("no token came within %1 s").arg(settings_.limits.tokenSeconds),
               QWebSocketProtocol::CloseCodePolicyViolated);
    });
  }
}

// What waits for a client is bounded, whatever it sends: pongs to its pings, its own results
// and everyone's events. The WebSocket layer answers pings by itself, so this looks at the
// connection beneath it as it reads.
void Server::watch(Client& c) {
  const uint64_t id = c.id;
  connect(c.wire, &QIODevice::readyRead, this, [this, id] {
    Client* c = find(id);
    if (!c || !c->wire) return;
    // Past the backlog a client is first told why (send() refuses it); what piles up beyond
    // that is the WebSocket layer's own answers, and it is cut off.
    const qint64 limit =
        2 * (c->admitted ? settings_.limits.backlogBytes : kWaitingBacklogBytes) + kReadAheadBytes;
    if (c->wire->bytesToWrite() > limit) {
      std::cerr << "corvane-remote: cut off client " << c->id << " from " << c->from.toStdString()
                << ": more than " << limit << " bytes wait for it to read them" << std::endl;
      c->closing = true;
      c->wire->abort();
    }
  });
}

void Server::read(uint64_t id) {
  Client* c = find(id);
  if (!c || !c->wire) return;
  const QByteArray bytes = c->wire->read(c->wire->bytesAvailable());
  // A refused client that goes on sending is cut off.
  if (c->closing && (c->dropped += bytes.size()) > c->mayDrop) {
    std::cerr << "corvane-remote: cut off client " << c->id << " from " << c->from.toStdString()
              << ": it kept sending after its refusal" << std::endl;
    c->wire->abort();
    return;
  }
  // After a failure or a close what still comes is dropped; after a refusal it is read for the
  // client's close.
  if (c->frames.ended()) return;
  c->frames.feed(
      bytes.constData(), static_cast<size_t>(bytes.size()),
      [this, id](FrameReader::Event e) {
        if (Client* c = find(id)) frameEvent(*c, std::move(e));
      },
      [this, id](bool control) {
        if (Client* c = find(id)) frameBegun(*c, control);
      });
}

void Server::frameBegun(Client& c, bool control) {
  if (c.closing) return;
  // Frames cost work even when they carry nothing: each one is counted.
  if (!c.statements.take()) {
    c.frames.stop();
    if (!c.admitted) {
      refuse(
          c, protocol::code::kLimit, "frames per second",
          QString("more than %1 frames in a second before the token").arg(kWaitingFramesPerSecond),
          QWebSocketProtocol::CloseCodePolicyViolated);
      return;
    }
    refuse(c, protocol::code::kLimit, "statements per second",
           QString("more than %1 statements or frames in a second")
               .arg(settings_.limits.statementsPerSecond),
           QWebSocketProtocol::CloseCodePolicyViolated);
    return;
  }
  if (!control) ++c.paid;
}

void Server::frameEvent(Client& c, FrameReader::Event e) {
  c.lastHeard = Clock::now();
  if (c.closing) {
    // A refused client's answer to the close, or its own close first: the end.
    if (e.kind == FrameReader::Kind::Close && c.closeSent && c.wire) c.wire->disconnectFromHost();
    return;
  }
  c.idle.start();
  switch (e.kind) {
    case FrameReader::Kind::Text:
      received(c, QByteArray::fromStdString(e.payload));
      c.paid = 0;
      return;
    case FrameReader::Kind::Ping: {
      // The answer goes beside the WebSocket layer's writes, each a whole frame.
      QByteArray pong(1, char(0x8A));
      pong += char(e.payload.size());
      pong += QByteArray::fromStdString(e.payload);
      c.wire->write(pong);
      return;
    }
    case FrameReader::Kind::Pong:
      return;
    case FrameReader::Kind::Close:
      // The client leaves: its close is answered.
      end(c, QWebSocketProtocol::CloseCodeNormal, {});
      return;
    case FrameReader::Kind::Fail:
      if (e.code == FrameReader::kTooLarge) {
        // The rest of the refused frame may be on its way already.
        c.mayDrop += static_cast<qint64>(std::min<uint64_t>(c.frames.frameLength(), 16 << 20));
        refuse(c, protocol::code::kLimit, "message size", QString::fromStdString(e.payload),
               QWebSocketProtocol::CloseCodeTooMuchData);
      } else if (e.code == FrameReader::kNotText) {
        refuse(c, protocol::code::kBinary, {}, QString::fromStdString(e.payload),
               QWebSocketProtocol::CloseCodeDatatypeNotSupported);
      } else {
        fail(c, e.code, QString::fromStdString(e.payload));
      }
      return;
  }
}

// Fails the connection at once, as the WebSocket protocol asks for what breaks its rules:
// no error object, the close frame and the end.
void Server::fail(Client& c, int code, const QString& why) {
  if (c.closing) return;
  std::cerr << "corvane-remote: closed client " << c.id << " from " << c.from.toStdString() << ": "
            << why.toStdString() << std::endl;
  end(c, static_cast<QWebSocketProtocol::CloseCode>(code), why.left(100));
}

// Closes at once; the connection ends once the close is out, or after the grace.
void Server::end(Client& c, QWebSocketProtocol::CloseCode code, const QString& reason) {
  c.closing = true;
  c.closeSent = true;
  c.idle.stop();
  c.ping.stop();
  if (bridge_) bridge_->forget(c.id);
  c.socket->close(code, reason);
  if (c.wire) c.wire->disconnectFromHost();
  QTimer::singleShot(kCloseGraceMs, this, [this, id = c.id] {
    if (Client* c = find(id)) c->socket->abort();
  });
}

void Server::admit(Client& c) {
  c.admitted = true;
  if (c.wire) gate_.admitted(c.wire);
  // Admitted clients have their own places.
  const auto present = std::count_if(clients_.begin(), clients_.end(), [](const auto& entry) {
    return entry.second->admitted && !entry.second->closing;
  });
  if (present > settings_.limits.clients) {
    c.admitted = false;
    refuse(c, protocol::code::kLimit, "clients",
           QString("%1 clients are connected already, the most there may be")
               .arg(settings_.limits.clients),
           QWebSocketProtocol::CloseCodePolicyViolated);
    return;
  }
  c.frames.setMessageBytes(static_cast<uint64_t>(settings_.limits.messageBytes));
  c.mayDrop = std::max<qint64>(1 << 20, 2 * settings_.limits.messageBytes);
  c.statements = common::TokenBucket(settings_.limits.statementsPerSecond,
                                     settings_.limits.statementsPerSecond);
  c.paid = 0;
  if (settings_.token && c.socket) send(c, tokenJson(protocol::Token::Word::Accepted));
  send(c, stateJson());
  if (told_) send(c, lineOf(*told_));
}

// A client's hello is answered at once, ahead of any statements still waiting for their turn.
bool Server::hello(Client& c, const QByteArray& line) {
  const auto version = protocol::helloVersion(line.toStdString());
  if (!version) return false;
  if (auto mismatch = protocol::versionMismatch(*version, "this remote", "the client"))
    refuse(c, protocol::code::kVersion, {}, QString::fromStdString(*mismatch),
           QWebSocketProtocol::CloseCodePolicyViolated);
  else
    send(c, helloJson());
  return true;
}

void Server::received(Client& c, const QByteArray& bytes) {
  c.lastHeard = Clock::now();
  if (c.closing) return;
  // The frame reader holds a WebSocket's messages to the limit as their headers come; a local
  // client's lines are held to it here.
  if (bytes.size() > settings_.limits.messageBytes) {
    refuse(c, protocol::code::kLimit, "message size",
           QString("a message of %1 bytes is over the limit of %2")
               .arg(bytes.size())
               .arg(settings_.limits.messageBytes),
           QWebSocketProtocol::CloseCodeTooMuchData);
    return;
  }
  if (c.checking) {
    refuse(c, protocol::code::kTokenPending, {}, "nothing is accepted before the token's answer",
           QWebSocketProtocol::CloseCodePolicyViolated);
    return;
  }
  if (!c.admitted) {
    const QByteArray prefix = "token ";
    if (hello(c, bytes)) return;
    if (!bytes.startsWith(prefix)) {
      refuse(c, protocol::code::kTokenRequired, {}, "the first message must be: token TOKEN",
             QWebSocketProtocol::CloseCodePolicyViolated);
      return;
    }
    c.presented = bytes.mid(prefix.size());
    while (c.presented.endsWith('\n') || c.presented.endsWith('\r')) c.presented.chop(1);
    c.checking = true;
    // One at a time for each address: tokens sent side by side wait their turn, so that the
    // slowing down holds for them too.
    auto& queue = judging_[peerKey(c.peer)];
    queue.push_back(c.id);
    if (queue.size() == 1) judgeNext(peerKey(c.peer));
    return;
  }
  for (QByteArray line : bytes.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    // A WebSocket message's frames paid for as many statements.
    if (c.paid > 0) {
      --c.paid;
    } else if (!c.statements.take()) {
      refuse(c, protocol::code::kLimit, "statements per second",
             QString("more than %1 statements or frames in a second")
                 .arg(settings_.limits.statementsPerSecond),
             QWebSocketProtocol::CloseCodePolicyViolated);
      return;
    }
    // A hello is a line of the client's like any other: it counts, and it costs its rate.
    if (hello(c, line)) {
      ++c.lines;
      if (c.closing) return;
      continue;
    }
    // So is a wish for the signal, which the server keeps and no outcome answers.
    if (const auto ms = protocol::signalInterval(line.toStdString())) {
      ++c.lines;
      wantSignal(c.id, *ms);
      continue;
    }
    if (bridge_ &&
        !bridge_->enqueue(c.id, ++c.lines, line.toStdString(), settings_.limits.queuedBytes)) {
      refuse(c, protocol::code::kLimit, "queued statements",
             QString("more than %1 bytes of this client's statements wait for their turn")
                 .arg(settings_.limits.queuedBytes),
             QWebSocketProtocol::CloseCodePolicyViolated);
      return;
    }
  }
}

void Server::judgeNext(const QString& address) {
  auto it = judging_.find(address);
  while (it != judging_.end() && !it->second.empty()) {
    const uint64_t id = it->second.front();
    Client* c = find(id);
    if (!c || c->closing) {
      it->second.pop_front();
      continue;
    }
    const auto delay = guard_.delayFor(c->peer);
    if (delay.count() == 0) {
      checkToken(id);
      it = judging_.find(address);
      if (it != judging_.end() && !it->second.empty() && it->second.front() == id)
        it->second.pop_front();
      continue;
    }
    QTimer::singleShot(delay, this, [this, id, address] {
      checkToken(id);
      auto it = judging_.find(address);
      if (it != judging_.end() && !it->second.empty() && it->second.front() == id)
        it->second.pop_front();
      judgeNext(address);
    });
    return;
  }
  if (it != judging_.end()) judging_.erase(it);
}

void Server::checkToken(uint64_t id) {
  Client* c = find(id);
  if (!c || c->closing) return;
  c->checking = false;
  const QByteArray presented = std::exchange(c->presented, {});
  if (auto refused = guard_.refusedFor(c->peer)) {
    refuse(*c, protocol::code::kBanned, {},
           QString("too many bad tokens from this address: refused for another %1 s")
               .arg(refused->count()),
           QWebSocketProtocol::CloseCodePolicyViolated, refused->count());
    return;
  }
  if (!tokens_.take()) {
    // Not judged, so not held against the address either.
    refuse(*c, protocol::code::kBusy, {},
           QString("more than %1 tokens are tried in a second: try again in a moment")
               .arg(kTokensPerSecond),
           kTryAgainLater, 1);
    return;
  }
  if (sameToken(presented, *settings_.token)) {
    guard_.succeeded(c->peer);
    admit(*c);
    return;
  }
  guard_.failed(c->peer);
  refuse(*c, protocol::code::kTokenWrong, {}, "wrong token",
         QWebSocketProtocol::CloseCodePolicyViolated);
}

void Server::send(Client& c, const QByteArray& json) {
  if (c.closing) return;
  const qint64 waiting = c.local ? c.local->bytesToWrite() : c.socket->bytesToWrite();
  if (waiting > settings_.limits.backlogBytes) {
    refuse(c, protocol::code::kLimit, "backlog",
           QString("more than %1 bytes wait for this client to read them")
               .arg(settings_.limits.backlogBytes),
           QWebSocketProtocol::CloseCodePolicyViolated);
    return;
  }
  if (c.local)
    c.local->write(json + '\n');
  else
    c.socket->sendTextMessage(QString::fromUtf8(json));
}

void Server::refuse(Client& c, const char* why, const QString& limit, const QString& description,
                    QWebSocketProtocol::CloseCode code, std::optional<int64_t> retryAfter) {
  if (c.closing) return;
  // What was refused, and to whom; never what a client sent, so never a token.
  std::cerr << "corvane-remote: closed client " << c.id << " from " << c.from.toStdString() << ": "
            << description.toStdString() << std::endl;
  // Said even past the backlog: it may be read once the client reads again.
  const QByteArray refusal =
      lineOf(protocol::Refusal{why, limit.toStdString(), description.toStdString(), retryAfter});
  c.closing = true;
  c.idle.stop();
  c.ping.stop();
  if (bridge_) bridge_->forget(c.id);
  if (c.local) {
    // A local socket closes once what waits for the client has gone out.
    c.local->write(refusal + '\n');
    c.local->disconnectFromServer();
    QTimer::singleShot(kCloseGraceMs, this, [this, id = c.id] {
      if (Client* c = find(id); c && c->local) c->local->abort();
    });
    return;
  }
  c.socket->sendTextMessage(QString::fromUtf8(refusal));
  // The WebSocket's close stops reading at once, and a socket closed with unread input is
  // reset, which throws away what was still on its way out, the error object too. So the
  // close waits until the error object is out and the client has been quiet for a moment;
  // what it sends meanwhile is read and dropped.
  const uint64_t id = c.id;
  const QString reason = limit.isEmpty() ? description.left(100) : limit;
  auto attempt = std::make_shared<std::function<void()>>();
  *attempt = [this, id, code, reason, weak = std::weak_ptr(attempt)] {
    Client* c = find(id);
    if (!c || c->closeSent || c->socket->bytesToWrite() > 0) return;  // bytesWritten calls again
    const auto quiet = Clock::now() - c->lastHeard;
    if (quiet < kQuietBeforeClose) {
      QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(kQuietBeforeClose - quiet),
                         this, [again = weak.lock()] {
                           if (again) (*again)();
                         });
      return;
    }
    c->closeSent = true;
    c->socket->close(code, reason);
  };
  c.closeAttempt = attempt;
  connect(c.socket.get(), &QWebSocket::bytesWritten, this, [attempt] { (*attempt)(); });
  (*attempt)();
  QTimer::singleShot(kCloseGraceMs, this, [this, id] {
    if (Client* c = find(id)) c->socket->abort();
  });
}

void Server::drop(uint64_t id) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  if (bridge_) bridge_->forget(id);
  wantSignal(id, 0);
  std::unique_ptr<Client> gone = std::move(it->second);
  clients_.erase(it);
  if (gone->local) {
    gone->local->disconnect(this);
    gone->local->deleteLater();
    std::cerr << "corvane-remote: client " << id << " left" << std::endl;
    return;
  }
  gone->socket->disconnect(this);
  if (gone->wire) gone->wire->disconnect(this);
  gone->socket.release()->deleteLater();
}

void Server::deliver(Audience audience, uint64_t client, const QByteArray& json) {
  if (audience == Audience::Everyone || audience == Audience::Others) {
    for (auto& [id, c] : clients_)
      if (c->admitted && (audience == Audience::Everyone || id != client)) send(*c, json);
    return;
  }
  Client* c = find(client);
  if (!c) return;
  if (audience == Audience::SenderQuits) {
    c->closing = true;
    if (c->local)
      c->local->disconnectFromServer();
    else
      c->socket->close(QWebSocketProtocol::CloseCodeNormal, "quit");
  } else {
    send(*c, json);
  }
}

// The receiver as the Qt layer knows it from every client's calls, so that a client that
// connects mid-song shows it at once.
QByteArray Server::stateJson() const {
  protocol::State s;
  const QMetaEnum states = QMetaEnum::fromType<Receiver::ConnectionState>();
  s.connection =
      portOverride_.empty() ? states.valueToKey(receiver_.connectionState()) : portOverride_;
  s.powered = receiver_.isPowered();
  if (s.powered) {
    if (receiver_.channel() > 0) s.channel = receiver_.channel();
    s.name = receiver_.channelName().toStdString();
    s.genre = receiver_.genre().toStdString();
    s.artist = receiver_.artist().toStdString();
    s.title = receiver_.title().toStdString();
    if (receiver_.isSongTimeKnown())
      s.song = protocol::SongTimes{receiver_.songStartTime().toStdString(),
                                   receiver_.songEndTime().toStdString(),
                                   receiver_.songLengthSeconds(), receiver_.songElapsedSeconds()};
    const SignalQuality q = receiver_.signalQuality();
    if (q.valid)
      s.signal =
          protocol::SignalSnapshot{q.signalStatus.toStdString(), q.antennaStatus.toStdString(),
                                   q.sat1Percent, q.sat2Percent, q.terPercent};
  }
  s.muted = receiver_.isMuted();
  return lineOf(s);
}

QByteArray Server::helloJson() const {
  return lineOf(protocol::Hello{
      protocol::kVersion, protocol::Allows{settings_.policy.lifecycle, settings_.policy.raw}});
}

void Server::broadcastState() {
  deliver(Audience::Everyone, 0, stateJson());
}

// Once at power-up for every client, and again now and then as the radio does: clients that
// walked for themselves made one walk each, every walk slowing every request.
void Server::powerChanged() {
  if (receiver_.isPowered()) {
    lineup_.walk(&receiver_);
    rewalk_.start();
  } else {
    rewalk_.stop();
  }
  pollSignal();
}

void Server::walked() {
  protocol::Lineup now;
  for (const lineup::Lineup::Entry& e : lineup_.entries())
    now.channels.push_back({e.number, e.name.toStdString(), e.genre.toStdString(),
                            e.artist.toStdString(), e.title.toStdString()});
  // A walk that found nothing (the receiver went away) keeps what the clients know.
  if (now.channels.empty() || (told_ && told_->channels == now.channels)) return;
  told_ = std::move(now);
  deliver(Audience::Everyone, 0, lineOf(*told_));
}

// The most eager client sets the pace: one report reaches every client, so the slower ones
// hear it more often than they asked at no cost to the line, while a pace set by the slowest
// would leave the others without the reports they asked for.
void Server::wantSignal(uint64_t client, int64_t ms) {
  if (ms > 0)
    signalWants_[client] = ms;
  else
    signalWants_.erase(client);
  pollSignal();
}

void Server::pollSignal() {
  if (signalWants_.empty() || !receiver_.isPowered()) {
    signalPoll_.stop();
    return;
  }
  int64_t shortest = protocol::kLongestSignalInterval;
  for (const auto& [client, ms] : signalWants_) shortest = std::min(shortest, ms);
  const int interval =
      static_cast<int>(std::max<int64_t>(shortest, protocol::kShortestSignalInterval));
  const bool was = signalPoll_.isActive();
  if (!was || signalPoll_.interval() != interval) signalPoll_.start(interval);
  if (!was) receiver_.requestSignalQuality();
}

}  // namespace corvane::remote
