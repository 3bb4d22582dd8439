// SPDX-License-Identifier: MIT
#pragma once
// A Receiver's link to corvane-remote: its local socket (unix:PATH) or its WebSocket
// (ws://HOST[:PORT], wss://HOST[:PORT]); not part of the Qt layer's API.
//
// A call goes out as its statement line, with its request's id; the remote runs every client's
// statements in order and answers each of a client's lines with one outcome (or line error),
// naming that id, to that client alone. Events reach every client, and are told as the
// control's own; the copy of a reply that answers one of our requests names it, and only such
// a copy answers a request. Connecting and going away never touch the remote's port.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qt/link_p.h"

class QIODevice;
class QLocalSocket;
class QWebSocket;

namespace corvane::qt {

class RemoteLink : public QObject {
 public:
  // Which link a device string names.
  enum class Kind { Serial, Local, WebSocket, Invalid };
  static Kind kindOf(const QString& device);
  // Why a device string that looks like a remote's cannot be one; empty when it can.
  static QString invalidAddress(const QString& device);

  RemoteLink(QObject* parent, LinkListener& listener);
  ~RemoteLink() override;

  // Connects; the listener hears linkUp or linkRefused. The token file, if any, is read now.
  // For wss://, the authorities of `caFile` are trusted besides the system's.
  void open(const QString& device, const QString& tokenFile, const QString& caFile,
            bool restoring = false);
  // Disconnects; nothing is reported, and calls still waiting for their outcome are dropped.
  void close();
  // Tries again after a delay that doubles with each try in vain, up to a maximum.
  void reconnectLater();
  void stopReconnecting();
  bool up() const { return admitted_; }
  // Sends the call of request `id` (made by `source`), which waits `replyWithinMs` for its
  // reply; its outcome fails it through the listener or, when `outcomeFulfils`, fulfils it.
  void send(quint64 id, const Command& command, const QString& source, bool outcomeFulfils,
            int replyWithinMs);
  // A line of the remote's own that no outcome answers; dropped while the remote has not
  // admitted us (what it says is said again once admitted).
  void tell(const QByteArray& line) {
    if (admitted_) writeLine(line);
  }

 private:
  void connected();
  void received(const QByteArray& line);
  void readLocal();
  void gone(const QString& why);
  void refuse(const Error& why);
  void writeLine(const QByteArray& line);
  void drop();

  LinkListener& listener_;
  QString device_, tokenFile_, caFile_;
  std::unique_ptr<QLocalSocket> local_;
  std::unique_ptr<QWebSocket> ws_;
  QByteArray partial_;
  bool restoring_ = false;
  bool admitted_ = false;
  bool tokenSent_ = false;
  bool refused_ = false;  // a refusal came: the close that follows is not a loss
  struct Awaiting {
    quint64 id;
    QString source;
    bool outcomeFulfils;
  };
  std::deque<Awaiting> awaiting_;   // the calls whose outcomes are still to come, in order
  std::vector<QByteArray> unsent_;  // calls made before the remote admitted us
  QTimer retry_;
  int retryMs_;
  std::optional<std::pair<std::string, Error>> lastRefusal_;  // its code, and as it was told
};

}  // namespace corvane::qt
