// SPDX-License-Identifier: MIT
#include "shell/remote_client.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalSocket>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QWebSocket>
#include <deque>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

#include "automation/errors.h"
#include "common/options.h"
#include "common/token_bucket.h"
#include "protocol/messages.h"

namespace corvane::shell {
namespace {

// A token file is a line; anything much longer is not one.
constexpr qint64 kLongestTokenFile = 4096;
// Half the remote's own default rate, so that a script of many lines is never cut off for it.
constexpr int kLinesPerSecond = 10;

// The prefix matches in any case, so "UNIX:/run/c" is local too. Callers trim the address first
// and count on its five characters.
bool isLocal(const QString& device) {
  return device.startsWith(QLatin1String("unix:"), Qt::CaseInsensitive);
}

// Waits to be admitted, then sends the queued lines at a steady pace and prints what comes back.
// Two threads share it: a reader thread blocks on the input and adds to lines_ through queue,
// while the sockets, the timer and the flags belong to the thread that runs loop_. The first State
// message lets sendWaiting begin; fail, closed and versionRefused all end in finish, which sets
// the status and stops the loop.
class LineClient : public QObject {
 public:
  LineClient(const RemoteTarget& target, std::ostream& out)
      : target_(target), out_(out), pace_(kLinesPerSecond, kLinesPerSecond) {
    sendTimer_.setSingleShot(true);
    connect(&sendTimer_, &QTimer::timeout, this, [this] { sendWaiting(); });
  }

  int run(std::istream& in) {
    connectToRemote();
    // A try can fail while connectToRemote still runs, and a quit given to a loop that has not
    // started is lost: exec would then wait for ever.
    if (finished_) return status_;
    // Detached because getline may block long after the remote has gone, and joining would hold up
    // the exit. The thread uses this object and `in`, so both must live as long as it reads.
    std::thread([this, &in] {
      std::string line;
      while (std::getline(in, line)) queue(QByteArray::fromStdString(line), false);
      queue({}, true);
    }).detach();
    loop_.exec();
    return status_;
  }

 private:
  void connectToRemote() {
    const QString device = target_.device.trimmed();
    if (isLocal(device)) {
      local_ = std::make_unique<QLocalSocket>();
      connect(local_.get(), &QLocalSocket::readyRead, this, [this] {
        // One readyRead may bring several lines or part of one. Whole lines are taken here, and a
        // part stays in the socket's buffer until its end arrives.
        while (local_->canReadLine()) {
          QByteArray line = local_->readLine();
          line.chop(1);
          received(line);
        }
        if (local_->bytesAvailable() > qint64(protocol::kLongestLine))
          fail(err::kOpenFailed, "the remote sent a line longer than " +
                                     std::to_string(protocol::kLongestLine) + " bytes");
      });
      connect(local_.get(), &QLocalSocket::disconnected, this, [this] { closed({}); });
      connect(
          local_.get(), &QLocalSocket::errorOccurred, this,
          [this](QLocalSocket::LocalSocketError e) {
            if (e == QLocalSocket::PeerClosedError) return;  // disconnected says it
            int32_t number = err::kOpenFailed;
            if (e == QLocalSocket::ServerNotFoundError) number = err::kNoSuchDevice;
            if (e == QLocalSocket::SocketAccessError) number = err::kPermissionDenied;
            // Qt calls a path where nothing listens an invalid name.
            const std::string why = number == err::kNoSuchDevice
                                        ? "nothing listens there (is corvane-remote serving it?)"
                                        : local_->errorString().toStdString();
            fail(number, "cannot reach the remote at " + target_.device.toStdString() + ": " + why);
          });
      local_->connectToServer(device.mid(5));
      return;
    }
    ws_ = std::make_unique<QWebSocket>();
    ws_->setMaxAllowedIncomingMessageSize(protocol::kLongestLine);
    connect(ws_.get(), &QWebSocket::textMessageReceived, this, [this](const QString& m) {
      // A message may hold several lines: "a\nb\n" splits into "a", "b" and an empty piece, which
      // is dropped.
      for (const QByteArray& line : m.toUtf8().split('\n'))
        if (!line.isEmpty()) received(line);
    });
    // The error that ended a try may come right behind the close: it says more.
    connect(ws_.get(), &QWebSocket::disconnected, this, [this] {
      // The reason is copied now and closed runs on a later turn of the loop. If the error comes
      // in between, fail has already set finished_ and closed returns without printing a second
      // object.
      QMetaObject::invokeMethod(
          this, [this, reason = ws_->closeReason()] { closed(reason); }, Qt::QueuedConnection);
    });
    connect(
        ws_.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this](QAbstractSocket::SocketError e) {
          if (e == QAbstractSocket::RemoteHostClosedError) return;  // disconnected says it
          fail(e == QAbstractSocket::ConnectionRefusedError ? err::kNoSuchDevice : err::kOpenFailed,
               "cannot reach the remote at " + target_.device.toStdString() + ": " +
                   ws_->errorString().toStdString());
        });
    // The system's authorities and the host's name are checked, as Qt does by default; nothing
    // here turns either off.
    connect(ws_.get(), &QWebSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
      std::string words;
      for (const QSslError& e : errors)
        words += (words.empty() ? "" : "; ") + e.errorString().toStdString();
      fail(err::kOpenFailed,
           "the remote at " + target_.device.toStdString() + " is not trusted: " + words);
    });
    if (!target_.caFile.isEmpty()) {
      // Adds to the default configuration, so the system's authorities still count. It has to be
      // set before open, which begins the connection.
      QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
      tls.addCaCertificates(QSslCertificate::fromPath(target_.caFile));
      ws_->setSslConfiguration(tls);
    }
    ws_->open(common::remoteWebSocketUrl(device));
  }

  // From the reader thread.
  void queue(QByteArray line, bool end) {
    {
      std::lock_guard lock(mutex_);
      if (end)
        lines_.push_back("quit");
      else
        lines_.push_back(std::move(line));
    }
    // The sockets and the timer may be used only in their own thread, so the reader posts the
    // sending to the loop and writes nothing itself.
    QMetaObject::invokeMethod(
        this, [this] { sendWaiting(); }, Qt::QueuedConnection);
  }

  void sendWaiting() {
    // Lines read before admission wait in lines_; received calls this again when the first State
    // comes. After a quit, lines the reader still adds stay unsent.
    if (!admitted_ || finished_ || quitSent_) return;
    std::lock_guard lock(mutex_);
    while (!lines_.empty()) {
      if (!pace_.take()) {
        // The line stays at the front and the timer tries again in 1000 / 10 = 100 ms. A running
        // timer is left alone, since starting it anew for every line read would push the sending
        // further off.
        if (!sendTimer_.isActive()) sendTimer_.start(1000 / kLinesPerSecond);
        return;
      }
      QByteArray line = std::move(lines_.front());
      lines_.pop_front();
      // A quit of the script's own counts like the one queued at the end of input, whatever its
      // case or the blanks around it, so that closed takes the end of the connection for success.
      if (line.trimmed().compare("quit", Qt::CaseInsensitive) == 0) quitSent_ = true;
      writeLine(line);
      // The remote ends the connection at the quit: nothing behind it would run.
      if (quitSent_) {
        lines_.clear();
        return;
      }
    }
  }

  void writeLine(const QByteArray& line) {
    if (local_)
      local_->write(line + '\n');
    else if (ws_)
      ws_->sendTextMessage(QString::fromUtf8(line));
  }

  void received(const QByteArray& line) {
    if (finished_) return;
    protocol::Message message;
    try {
      message = protocol::readMessage(std::string_view(line.constData(), size_t(line.size())));
    } catch (const protocol::Malformed& e) {
      fail(err::kOpenFailed,
           std::string("what the remote sent is not of its protocol: ") + e.what());
      return;
    }
    // Every object of the remote is printed as it came, the token's words too.
    out_ << line.toStdString() << std::endl;
    if (const auto* hello = std::get_if<protocol::Hello>(&message)) {
      if (auto words = protocol::versionMismatch(hello->protocol, "this shell", "the remote"))
        versionRefused(*words);
    } else if (const auto* token = std::get_if<protocol::Token>(&message)) {
      if (token->word == protocol::Token::Word::Required) sendToken();
    } else if (std::holds_alternative<protocol::State>(message)) {
      if (!admitted_) {
        admitted_ = true;
        sendWaiting();
      }
    } else if (std::holds_alternative<protocol::Refusal>(message)) {
      // A refusal is only noted: what the remote still sends is printed, and closed turns the note
      // into status 1 without an error of the shell's own.
      refused_ = true;
    }
  }

  void sendToken() {
    if (target_.tokenFile.isEmpty()) {
      fail(err::kPermissionDenied,
           "the remote at " + target_.device.toStdString() +
               " requires a token: give --token-file FILE (or set CORVANE_TOKEN_FILE)");
      return;
    }
    QString why;
    const std::optional<QByteArray> secret =
        common::readSecretFile(target_.tokenFile, kLongestTokenFile, &why);
    // Only the first line counts, with the blanks around it cut: "abc \nnote" gives "abc".
    // Splitting an empty file still gives one empty piece, so first() has something to return.
    const QByteArray token = secret ? secret->split('\n').first().trimmed() : QByteArray();
    if (secret && token.isEmpty()) why = target_.tokenFile + " holds no token";
    if (token.isEmpty()) {
      fail(err::kPermissionDenied, "the token: " + why.toStdString());
      return;
    }
    // Goes out directly, past the queue and the pace: the queue is held until admission, and the
    // remote asks for the token before that.
    writeLine("token " + token);
  }

  void closed(const QString& reason) {
    if (finished_) return;
    // A close after the quit is the wanted end, unless a refusal came first: then the status is 1
    // even though the quit went out.
    if (quitSent_ && !refused_) {
      finish(0);
      return;
    }
    if (refused_) {
      finish(1);  // the remote said why
      return;
    }
    fail(err::kOpenFailed, "the remote at " + target_.device.toStdString() + " went away" +
                               (reason.isEmpty() ? "" : ": " + reason.toStdString()));
  }

  // A failure of the shell's own, told as the shell tells a control it could not create.
  void fail(int32_t number, const std::string& description) {
    if (finished_) return;
    protocol::CallOutcome failed;
    failed.error = protocol::CallError{number, description};
    out_ << protocol::line(failed) << std::endl;
    finish(1);
  }

  // As the shell answers a hello of another version.
  void versionRefused(const std::string& words) {
    if (finished_) return;
    out_ << protocol::line(protocol::LineError{0, protocol::code::kVersion, words, {}})
         << std::endl;
    finish(1);
  }

  void finish(int status) {
    // The first ending is the one that counts: fail, closed and versionRefused return early once
    // this is set. Disconnecting keeps later signals of the sockets from reaching this object.
    finished_ = true;
    status_ = status;
    if (local_) local_->disconnect(this);
    if (ws_) ws_->disconnect(this);
    loop_.quit();
  }

  RemoteTarget target_;
  std::ostream& out_;
  QEventLoop loop_;
  std::unique_ptr<QLocalSocket> local_;
  std::unique_ptr<QWebSocket> ws_;
  std::mutex mutex_;
  // Shared with the reader thread: touch it only with mutex_ held.
  std::deque<QByteArray> lines_;
  common::TokenBucket pace_;
  QTimer sendTimer_;
  bool admitted_ = false;
  bool quitSent_ = false;
  bool refused_ = false;
  bool finished_ = false;
  int status_ = 1;
};

}  // namespace

QString remoteAddressProblem(const QString& device) {
  const QString d = device.trimmed();
  if (isLocal(d)) {
    if (d.size() > 5) return {};
    return QStringLiteral("--device unix: names no socket: unix:PATH, as corvane-remote --socket");
  }
  if (d.startsWith(QLatin1String("ws://"), Qt::CaseInsensitive) ||
      d.startsWith(QLatin1String("wss://"), Qt::CaseInsensitive)) {
    // A user name or password, a query or a fragment is turned down; a path after the host passes.
    const QUrl url(d, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() &&
        !url.hasFragment())
      return {};
    return QStringLiteral(
               "--device %1 is no address of a corvane-remote: ws://HOST[:PORT] or "
               "wss://HOST[:PORT]")
        .arg(d);
  }
  return QStringLiteral(
             "--device %1 is no corvane-remote's: give unix:PATH, ws://HOST[:PORT] or "
             "wss://HOST[:PORT]; a serial port of this computer is opened with --port N")
      .arg(d);
}

int runOnRemote(const RemoteTarget& target, std::istream& in, std::ostream& out) {
  // Left for the program's end: the thread that reads the input may still be blocked in it.
  auto* client = new LineClient(target, out);
  return client->run(in);
}

}  // namespace corvane::shell
