// SPDX-License-Identifier: MIT
#pragma once
// corvane-remote's server: the page at /, and at /ws one WebSocket per client speaking the
// shell's protocol to one receiver; and the same protocol on a local socket, one line each way
// per message, where the socket file's owner, group and mode say who may connect.
//
// Every client hears every event, and the result of a statement goes only to its sender. The
// server's thread never touches the control: statements go to the bridge on the receiver's
// control thread, and what the bridge prints comes back here, in order, to be fanned out. A
// client that breaks a limit is told why and closed; nothing it did reaches the others.
//
// What every client would otherwise ask the receiver for itself, the server asks once: it walks
// the line-up when the receiver powers up (and again now and then) and tells it to each client,
// and it asks for the signal as often as the most eager client wants, each report reaching all.

#include <QHostAddress>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "common/options.h"
#include "common/token_bucket.h"
#include "lineup/lineup.h"
#include "protocol/messages.h"
#include "qt/receiver.h"
#include "remote/bridge.h"
#include "remote/frame_reader.h"
#include "remote/guard.h"
#include "remote/http_gate.h"

namespace corvane::remote {

// The port corvane-remote listens on unless told otherwise, the one its clients assume.
inline constexpr quint16 kDefaultPort = common::kRemotePort;

struct Limits {
  qint64 messageBytes = 64 * 1024;    // one message from a client
  int clients = 16;                   // connections at once, before and after their token
  int statementsPerSecond = 20;       // per client, with a burst of as many
  int idleSeconds = 300;              // with nothing from the client, not even a pong
  qint64 backlogBytes = 1024 * 1024;  // output waiting for a client that does not read
  int tokenSeconds = 10;              // for a client to present its token
  qint64 queuedBytes = 256 * 1024;    // statements of one client waiting for their turn
};

// Before its token a connection can cost the remote little: these bound what it may send and
// what may wait for it, and how many frames of any kind it may send in a second (with a burst
// of as many).
inline constexpr qint64 kWaitingMessageBytes = 4096;
inline constexpr qint64 kWaitingBacklogBytes = 64 * 1024;
inline constexpr int kWaitingFramesPerSecond = 8;
// Tokens judged in a second from all addresses together (with a burst of as many): a crowd
// of addresses guesses no faster than this.
inline constexpr int kTokensPerSecond = 10;
// What a client's socket reads ahead of the WebSocket layer.
inline constexpr qint64 kReadAheadBytes = 64 * 1024;

struct Settings {
  QString device;
  bool network = true;  // serves the page and /ws on address:port
  QHostAddress address = QHostAddress::LocalHost;
  quint16 port = kDefaultPort;
  QString socketPath;               // a local socket to serve, when set
  unsigned socketMode = 0660;       // its mode; its group is the process's
  int socketDescriptor = -1;        // a listening local socket handed over (by systemd)
  std::optional<QByteArray> token;  // required of every client when set
  bool tls = false;
  QStringList allowedHosts;  // besides the listen address (and localhost names on loopback)
  TrustedProxies trustedProxies;
  Policy policy;
  Limits limits;
};

class Server : public QObject {
  Q_OBJECT
 public:
  Server(Settings settings, Receiver& receiver, QObject* parent = nullptr);
  ~Server() override;

  // Starts listening (with TLS set up already when asked for); false with a reason on failure.
  bool listen(QString* why);
  quint16 port() const { return port_; }
  // The local socket's path, when it serves one it made itself.
  QString socketPath() const { return local_.fullServerName(); }
  void setTls(const QSslConfiguration& tls) { gate_.setTls(tls); }

  // Connects the bridge on the control thread; fulfilled once statements can run.
  QFuture<void> attach();
  // Ends the bridge on the control thread, once a statement that waits has given up; must be
  // waited for before the receiver goes.
  QFuture<void> detach();

 private:
  struct Client {
    uint64_t id = 0;
    std::unique_ptr<QWebSocket> socket;        // a client on the network, or
    QPointer<QLocalSocket> local;              // one on the local socket
    QByteArray partial;                        // the local client's line so far
    QString from;                              // who it is, for the log
    QPointer<QTcpSocket> wire;                 // the connection beneath, owned by the WebSocket
    FrameReader frames{kWaitingMessageBytes};  // what it sends, read here and not by the layer
    QHostAddress peer;
    bool admitted = false;  // the token was accepted, or none is needed
    bool checking = false;  // a token waits for its (slowed) answer
    QByteArray presented;   // that token
    bool closing = false;   // refused or quit: nothing more goes to it or from it
    bool closeSent = false;
    qint64 dropped = 0;                    // bytes read after the refusal
    qint64 mayDrop = 4 * kReadAheadBytes;  // and how many may, what was on its way included
    Clock::time_point lastHeard;           // the last message, pong or binary frame
    std::shared_ptr<std::function<void()>> closeAttempt;  // closes once the refusal is out
    int64_t lines = 0;
    // Statements, and on the WebSocket frames of any kind, the client may still send at once:
    // each frame takes one, and a message's statements take what its frames did not.
    common::TokenBucket statements{kWaitingFramesPerSecond, kWaitingFramesPerSecond};
    int paid = 0;  // frames of the message under way, paid for already
    QTimer idle;
    QTimer ping;
  };

  void upgraded(QTcpSocket* wire);
  void accept();
  bool listenLocal(QString* why);
  void acceptHandedOver();
  void acceptLocal(QLocalSocket* socket);
  void readLocal(Client& c);
  bool hello(Client& c, const QByteArray& line);
  void watch(Client& c);
  void read(uint64_t id);
  void frameBegun(Client& c, bool control);
  void frameEvent(Client& c, FrameReader::Event e);
  void fail(Client& c, int code, const QString& why);
  void end(Client& c, QWebSocketProtocol::CloseCode code, const QString& reason);
  void judgeNext(const QString& address);
  void received(Client& c, const QByteArray& bytes);
  void checkToken(uint64_t id);
  void admit(Client& c);
  void send(Client& c, const QByteArray& json);
  // Tells the client why (a refusal with its code, and the limit it hit, if any) and closes it.
  void refuse(Client& c, const char* code, const QString& limit, const QString& description,
              QWebSocketProtocol::CloseCode closeCode, std::optional<int64_t> retryAfter = {});
  void drop(uint64_t id);
  void deliver(Audience audience, uint64_t client, const QByteArray& json);
  void broadcastState();
  QByteArray stateJson() const;
  void walked();
  // A client's wish for the signal every `ms` (nothing or 0: no more), and the poll it makes.
  void wantSignal(uint64_t client, int64_t ms);
  void pollSignal();
  void powerChanged();
  QByteArray helloJson() const;
  Policy policyWithReplyTimeout() const;
  Client* find(uint64_t id);

  Settings settings_;
  Receiver& receiver_;
  HttpGate gate_;
  QWebSocketServer ws_;
  QLocalServer local_;
  std::unique_ptr<QSocketNotifier> activated_;  // systemd's socket, when handed over
  QMap<QPair<QString, quint16>, QPointer<QTcpSocket>> handedOver_;  // by peer, until accepted
  quint16 port_ = 0;
  std::string portOverride_;  // what a client's own lifecycle call left the port, if it did
  AddressGuard guard_;
  // Tokens of one address are judged one at a time, each after the delay its failures earned.
  std::map<QString, std::deque<uint64_t>> judging_;
  common::TokenBucket tokens_{kTokensPerSecond, kTokensPerSecond};  // judged, from everyone
  std::map<uint64_t, std::unique_ptr<Client>> clients_;
  uint64_t nextId_ = 1;
  Bridge* bridge_ = nullptr;  // lives on the control thread; enqueue and forget are safe here
  lineup::Lineup lineup_;
  QTimer rewalk_;
  std::optional<protocol::Lineup> told_;     // the line-up as last told to the clients
  std::map<uint64_t, int64_t> signalWants_;  // each client's interval, in ms
  QTimer signalPoll_;
};

}  // namespace corvane::remote
