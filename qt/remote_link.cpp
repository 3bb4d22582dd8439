// SPDX-License-Identifier: MIT
#include "qt/remote_link.h"

#include <QLocalSocket>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>
#include <array>
#include <stdexcept>

#include "common/options.h"
#include "protocol/messages.h"
#include "protocol/statement.h"
#include "qt/values.h"

namespace corvane::qt {
namespace {

// A token file is a line; anything much longer is not one.
constexpr qint64 kLongestTokenFile = 4096;
// Tries again after 1 s, then 2, 4, … up to 30 s: a daemon that stays away costs little.
constexpr int kFirstRetryMs = 1000;
constexpr int kLongestRetryMs = 30000;

const QString kSource = QStringLiteral("Receiver");

QString text(const std::string& characters) {
  return QString::fromStdString(characters);
}

Receiver::ConnectionState connectionOf(const std::string& word) {
  static const std::array<std::pair<const char*, Receiver::ConnectionState>, 5> words{{
      {"Closed", Receiver::Lost},  // the remote's port is closed: the receiver is out of reach
      {"Opening", Receiver::Opening},
      {"Open", Receiver::Open},
      {"Lost", Receiver::Lost},
      {"Reconnecting", Receiver::Reconnecting},
  }};
  for (const auto& [w, state] : words)
    if (word == w) return state;
  // A word outside the table counts as Lost, so that a state unknown here is not shown as an open
  // receiver.
  return Receiver::Lost;
}

LinkState linkStateOf(const protocol::State& s) {
  LinkState l;
  l.connection = connectionOf(s.connection);
  l.powered = s.powered;
  l.channel = s.channel;
  l.channelName = text(protocol::bytesOfText(s.name));
  l.genre = text(protocol::bytesOfText(s.genre));
  l.artist = text(protocol::bytesOfText(s.artist));
  l.title = text(protocol::bytesOfText(s.title));
  l.muted = s.muted;
  // Song and signal are optional in the message. When absent, their fields keep LinkState's
  // defaults, and songKnown and the signal's valid flag tell the two cases apart.
  if (s.song) {
    l.songKnown = true;
    l.songStart = text(s.song->start);
    l.songEnd = text(s.song->end);
    // Clamped while still 64 bits wide, so that the cast to int cannot cut a huge value. The
    // length must be set first, as it bounds the elapsed time: with length 200, an elapsed 250
    // becomes 200 and -5 becomes 0.
    l.songLengthSeconds = static_cast<int>(std::clamp<int64_t>(s.song->lengthSeconds, 0, 86400));
    l.songElapsedSeconds =
        static_cast<int>(std::clamp<int64_t>(s.song->elapsedSeconds, 0, l.songLengthSeconds));
  }
  if (s.signal) {
    SignalQuality q;
    q.valid = true;
    q.signalStatus = text(s.signal->signal);
    q.antennaStatus = text(s.signal->antenna);
    q.sat1Percent = s.signal->satellite1Percent;
    q.sat2Percent = s.signal->satellite2Percent;
    q.terPercent = s.signal->terrestrialPercent;
    l.signal = q;
  }
  return l;
}

// The remote's refusals are its own words; the number says what kind for programs.
int numberOfRefusal(const std::string& code) {
  // Refusals over a token, a ban or the origin become PermissionDenied; any other code means just
  // that the opening failed.
  for (const char* denied :
       {protocol::code::kTokenRequired, protocol::code::kTokenLate, protocol::code::kTokenWrong,
        protocol::code::kTokenPending, protocol::code::kBanned, protocol::code::kOrigin})
    if (code == denied) return Error::PermissionDenied;
  return Error::OpenFailed;
}

}  // namespace

RemoteLink::Kind RemoteLink::kindOf(const QString& device) {
  const QString d = device.trimmed();
  if (d.startsWith(QLatin1String("unix:"), Qt::CaseInsensitive)) return Kind::Local;
  if (d.startsWith(QLatin1String("ws://"), Qt::CaseInsensitive) ||
      d.startsWith(QLatin1String("wss://"), Qt::CaseInsensitive))
    return Kind::WebSocket;
  // Any other scheme is no device; a path (even one with a colon) stays a serial device.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
  if (scheme.match(d).hasMatch()) return Kind::Invalid;
  return Kind::Serial;
}

// Returns the words to show for a malformed address, or an empty string when the form is
// acceptable. It says nothing about whether anything answers there.
QString RemoteLink::invalidAddress(const QString& device) {
  const QString d = device.trimmed();
  switch (kindOf(d)) {
    case Kind::Serial:
      return {};
    case Kind::Invalid:
      return QStringLiteral(
                 "\"%1\" names no device: give a device path, unix:PATH of a corvane-remote's "
                 "local socket, or ws://HOST[:PORT] or wss://HOST[:PORT] of one on the network")
          .arg(d);
    case Kind::Local:
      // Five characters are "unix:"; what follows is the socket's path, cut off the same way when
      // open connects.
      if (d.mid(5).isEmpty())
        return QStringLiteral("\"%1\" names no socket: unix:PATH, as corvane-remote --socket")
            .arg(d);
      return {};
    case Kind::WebSocket: {
      const QUrl url(d, QUrl::StrictMode);
      if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
          url.hasFragment())
        return QStringLiteral(
                   "\"%1\" is no address of a corvane-remote: ws://HOST[:PORT] or "
                   "wss://HOST[:PORT]")
            .arg(d);
      return {};
    }
  }
  return {};
}

// One connection runs from open through connected, which sends the greeting, to the first State
// message, which sets admitted_; refuse or close ends it. The link never retries by itself: the
// timer starts only through reconnectLater, fires once, and reopens the address and files of the
// last open with restoring set.
RemoteLink::RemoteLink(QObject* parent, LinkListener& listener)
    : QObject(parent), listener_(listener), retryMs_(kFirstRetryMs) {
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, [this] { open(device_, tokenFile_, caFile_, true); });
}

RemoteLink::~RemoteLink() {
  drop();
}

void RemoteLink::drop() {
  // The sockets may be the sender of the signal being handled: they go on the next turn.
  if (local_) {
    // Disconnected before the abort, because abort can itself emit disconnected, which would come
    // back here through gone as a loss.
    local_->disconnect(this);
    local_->abort();
    // release empties the pointer at once while the object lives on until the event loop deletes
    // it. Code further up the stack, such as readLocal, sees from the null pointer that the
    // connection has ended.
    local_.release()->deleteLater();
  }
  if (ws_) {
    ws_->disconnect(this);
    ws_->abort();
    ws_.release()->deleteLater();
  }
  partial_.clear();
  // Waiting calls are forgotten without a linkFailure for each. Through refuse the listener hears
  // a single linkLost or linkRefused; through close it hears nothing.
  awaiting_.clear();
  unsent_.clear();
  admitted_ = false;
  tokenSent_ = false;
}

void RemoteLink::open(const QString& device, const QString& tokenFile, const QString& caFile,
                      bool restoring) {
  // Any earlier connection goes first, so at most one of local_ and ws_ is set, and no half-read
  // line or waiting call reaches the new one.
  drop();
  device_ = device.trimmed();
  tokenFile_ = tokenFile;
  caFile_ = caFile;
  restoring_ = restoring;
  // Arms the reporting again: each opening can report its end once, after which refuse and gone
  // stay silent until the next open.
  refused_ = false;
  if (kindOf(device_) == Kind::Local) {
    local_ = std::make_unique<QLocalSocket>();
    connect(local_.get(), &QLocalSocket::connected, this, [this] { connected(); });
    connect(local_.get(), &QLocalSocket::readyRead, this, [this] { readLocal(); });
    connect(local_.get(), &QLocalSocket::disconnected, this,
            [this] { gone(QStringLiteral("the remote closed the connection")); });
    connect(local_.get(), &QLocalSocket::errorOccurred, this,
            [this](QLocalSocket::LocalSocketError e) {
              if (e == QLocalSocket::PeerClosedError) return;  // disconnected says it
              int number = Error::OpenFailed;
              if (e == QLocalSocket::ServerNotFoundError) number = Error::DeviceNotFound;
              // Read while the socket is still held: refuse drops it, and local_ is null
              // afterwards.
              QString what = local_->errorString();
              if (e == QLocalSocket::SocketAccessError) {
                number = Error::PermissionDenied;
                what = QStringLiteral(
                    "permission denied: the socket's owner, group and mode do not let this user "
                    "connect (corvane-remote --socket-mode)");
              }
              const QString why = QStringLiteral("%1: %2").arg(device_, what);
              // Before admission the error goes straight to refuse, which keeps DeviceNotFound or
              // PermissionDenied; gone would turn either into OpenFailed.
              if (!admitted_) {
                refuse(Error(number, QStringLiteral("Cannot reach the remote at ") + why, kSource));
                return;
              }
              gone(why);
            });
    local_->connectToServer(device_.mid(5));
    return;
  }
  ws_ = std::make_unique<QWebSocket>();
  // A frame is held whole before its message is judged: both are held to the longest line, so
  // that a remote that announces a huge one is cut off at its head, not buffered.
  ws_->setMaxAllowedIncomingMessageSize(protocol::kLongestLine);
  ws_->setMaxAllowedIncomingFrameSize(protocol::kLongestLine);
  connect(ws_.get(), &QWebSocket::connected, this, [this] { connected(); });
  connect(ws_.get(), &QWebSocket::textMessageReceived, this,
          [this](const QString& m) { received(m.toUtf8()); });
  connect(ws_.get(), &QWebSocket::binaryMessageReceived, this,
          [this](const QByteArray&) { gone(QStringLiteral("the remote sent a binary message")); });
  // A try the network refuses may tell its close before its error: the error says more.
  auto unreachable = [this] {
    // Shared by the error and disconnected handlers, and returns true when it has told the end
    // itself. Whichever signal comes first reports; refused_ and the disconnect in drop silence
    // the other.
    const QAbstractSocket::SocketError e = ws_->error();
    // Once admitted, a network error is a loss and not a failed opening, so it is left to
    // disconnected, which reports HangUp through gone.
    if (admitted_ || e == QAbstractSocket::UnknownSocketError ||
        e == QAbstractSocket::RemoteHostClosedError)
      return false;  // disconnected says it
    refuse(
        Error(Error::OpenFailed,
              QStringLiteral("Cannot reach the remote at %1: %2").arg(device_, ws_->errorString()),
              kSource));
    return true;
  };
  connect(ws_.get(), &QWebSocket::disconnected, this, [this, unreachable] {
    if (unreachable()) return;
    const QString reason = ws_->closeReason();
    gone(reason.isEmpty() ? QStringLiteral("the remote closed the connection") : reason);
  });
  connect(ws_.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
          [unreachable] { unreachable(); });
  // The system's certificates and the host's name are checked as Qt checks them by default;
  // nothing here turns either off.
  connect(ws_.get(), &QWebSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
    // All the errors are joined into one message, since refuse drops the socket and no second
    // report could follow.
    QStringList words;
    for (const QSslError& e : errors) words << e.errorString();
    refuse(Error(Error::OpenFailed,
                 QStringLiteral("The remote at %1 is not trusted: %2")
                     .arg(device_, words.join(QStringLiteral("; "))),
                 kSource));
  });
  if (!caFile_.isEmpty() && device_.startsWith(QLatin1String("wss:"), Qt::CaseInsensitive)) {
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(caFile_);
    // Ends the attempt before any connection is made. The listener hears of it inside the call to
    // open, not on a later turn of the event loop.
    if (authorities.isEmpty()) {
      refuse(Error(Error::OpenFailed,
                   QStringLiteral("%1 holds no PEM certificate to trust").arg(caFile_), kSource));
      return;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(authorities);
    ws_->setSslConfiguration(tls);
  }
  // Comes last: the handlers, size limits and TLS settings must be in place before the handshake
  // starts.
  ws_->open(common::remoteWebSocketUrl(device_));
}

// The timer is stopped too, or a retry already scheduled would open the link again after the
// close.
void RemoteLink::close() {
  retry_.stop();
  refused_ = true;  // what the close brings is no loss
  drop();
}

void RemoteLink::reconnectLater() {
  // Leaves a scheduled try as it is; starting again would push it back and double the delay for a
  // try that was never made.
  if (retry_.isActive()) return;
  retry_.start(retryMs_);
  // The doubled value is for the next call: after 16000 the product 32000 is cut to 30000 and
  // stays there until a State message sets it back to 1000.
  retryMs_ = std::min(retryMs_ * 2, kLongestRetryMs);
}

void RemoteLink::stopReconnecting() {
  retry_.stop();
}

void RemoteLink::connected() {
  // Our version first: a remote of another refuses in words, as we refuse one.
  writeLine(QByteArrayLiteral("hello ") + QByteArray::number(protocol::kVersion));
}

// A local socket is a byte stream and needs the newline to end a line, while a WebSocket message
// is bounded by itself. With neither socket the line is dropped.
void RemoteLink::writeLine(const QByteArray& line) {
  if (local_)
    local_->write(line + '\n');
  else if (ws_)
    ws_->sendTextMessage(QString::fromUtf8(line));
}

void RemoteLink::readLocal() {
  // local_ is tested again on each round and before each line, because received may refuse the
  // remote and so drop the socket in the middle of the loop.
  while (local_ && local_->bytesAvailable() > 0) {
    partial_ += local_->read(64 * 1024);
    qsizetype start = 0;
    for (qsizetype end; local_ && (end = partial_.indexOf('\n', start)) >= 0; start = end + 1)
      received(partial_.mid(start, end - start));
    // drop has already cleared partial_, so `start` no longer points into it.
    if (!local_) return;
    // Removes the handled lines in one step: from "a\nbc" the line "a" was passed on, `start` is
    // 2, and "bc" waits for its newline.
    partial_.remove(0, start);
    // What remains has no newline yet. Without this limit, a remote that never ends its line would
    // make partial_ grow without bound.
    if (partial_.size() > static_cast<qsizetype>(protocol::kLongestLine)) {
      gone(QStringLiteral("the remote sent a line longer than %1 bytes")
               .arg(protocol::kLongestLine));
      return;
    }
  }
}

// The one way by which a connection's end reaches the listener; gone comes through here too. Only
// the first reason counts, so later signals of the same end are not told.
void RemoteLink::refuse(const Error& why) {
  if (refused_) return;
  refused_ = true;
  // Copied before drop resets it, as it decides between linkLost and linkRefused. The listener is
  // called last, when the link is already cleared, so it may open or schedule a retry from within
  // the call.
  const bool wasUp = admitted_;
  drop();
  if (wasUp)
    listener_.linkLost(why);
  else
    listener_.linkRefused(why, restoring_);
}

// For endings with no error number of their own: OpenFailed when the remote had not admitted us
// yet, HangUp when a working connection was lost.
void RemoteLink::gone(const QString& why) {
  if (refused_) return;
  if (!admitted_) {
    refuse(Error(Error::OpenFailed,
                 QStringLiteral("The remote at %1 ended the connection: %2").arg(device_, why),
                 kSource));
    return;
  }
  refuse(Error(Error::HangUp, QStringLiteral("The remote at %1 went away: %2").arg(device_, why),
               kSource));
}

void RemoteLink::send(quint64 id, const Command& command, const QString& source,
                      bool outcomeFulfils, int replyWithinMs) {
  // Queued, so that linkFailure never arrives while send is still running and the caller may not
  // be ready for the id. The error is captured by value because this call's locals are gone by
  // then.
  auto fail = [&](int number, const QString& why) {
    // Told on the next turn, as any outcome is.
    QMetaObject::invokeMethod(
        this, [this, id, e = Error(number, why, source)] { listener_.linkFailure(id, e); },
        Qt::QueuedConnection);
  };
  // Tested before the sockets, so that such a command gets the same answer whether or not the link
  // is open.
  if (!command.crossesSockets()) {
    fail(Error::NotInProcess,
         QStringLiteral("This needs the control in this process; the receiver is a remote's"));
    return;
  }
  if (command.unpassable) {
    fail(command.unpassable, text(command.unpassableWhy));
    return;
  }
  if (!local_ && !ws_) {
    fail(Error::NotOpen, QStringLiteral("The receiver is not open"));
    return;
  }
  std::string line;
  try {
    // The remote waits for the reply as long as we do, so that it counts the request as waiting
    // exactly while we do.
    line = protocol::writeCall(command.name, command.args, std::to_string(id), replyWithinMs);
  } catch (const std::invalid_argument& e) {
    // The call could not be put into the protocol's form. Nothing has been recorded in awaiting_
    // yet, so there is nothing to take back.
    fail(Error::InvalidArgument, QString::fromUtf8(e.what()));
    return;
  }
  // Recorded before the line is written or queued, and in the same order: an outcome that names no
  // call is matched to the front entry.
  awaiting_.push_back({id, source, outcomeFulfils});
  // Made while the remote admits us, it goes once admitted.
  if (admitted_)
    writeLine(QByteArray::fromStdString(line));
  else
    unsent_.push_back(QByteArray::fromStdString(line));
}

// Both transports end up here with one line, or one text message, at a time. Several branches can
// drop the connection through refuse or gone, after which the sockets and the call lists are
// empty.
void RemoteLink::received(const QByteArray& line) {
  protocol::Message message;
  try {
    message = protocol::readMessage(std::string_view(line.constData(), size_t(line.size())));
  } catch (const protocol::Malformed& e) {
    gone(QStringLiteral("what it sent is not of its protocol: ") + QString::fromUtf8(e.what()));
    return;
  }
  // Outcomes name the call they answer by its request's id; one that names none is the
  // oldest call's.
  auto takeAwaiting = [this](const std::string& ref) -> std::optional<Awaiting> {
    // The front is the oldest call and stands when `ref` is empty. A ref that matches no entry
    // gives nothing; it does not fall back to the oldest.
    auto it = awaiting_.begin();
    if (!ref.empty())
      it = std::find_if(awaiting_.begin(), awaiting_.end(),
                        [&](const Awaiting& a) { return std::to_string(a.id) == ref; });
    if (it == awaiting_.end()) return std::nullopt;
    // Copied out first, because erase invalidates the iterator.
    Awaiting a = *it;
    awaiting_.erase(it);
    return a;
  };
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, protocol::Hello>) {
          if (auto words = protocol::versionMismatch(m.protocol, "this Receiver", "the remote"))
            refuse(Error(Error::OpenFailed, text(*words), kSource));
        } else if constexpr (std::is_same_v<M, protocol::Token>) {
          // One token per connection: a repeated request, or another word of this message, is
          // passed over without an answer.
          if (m.word != protocol::Token::Word::Required || tokenSent_) return;
          if (tokenFile_.isEmpty()) {
            refuse(Error(Error::PermissionDenied,
                         QStringLiteral("The remote at %1 requires a token: set the Receiver's "
                                        "tokenFile (or CORVANE_TOKEN_FILE)")
                             .arg(device_),
                         kSource));
            return;
          }
          QString why;
          std::optional<QByteArray> secret =
              common::readSecretFile(tokenFile_, kLongestTokenFile, &why);
          // Only the first line counts, without surrounding blanks: "abc\nxyz" gives "abc", and a
          // file that starts with an empty line gives no token.
          const QByteArray token = secret ? secret->split('\n').first().trimmed() : QByteArray();
          // An unreadable file leaves its reason in `why`; a readable one without a token gets its
          // own words here. Both are refused just below.
          if (secret && token.isEmpty()) why = QStringLiteral("%1 holds no token").arg(tokenFile_);
          if (token.isEmpty()) {
            refuse(Error(Error::PermissionDenied, QStringLiteral("The token: ") + why, kSource));
            return;
          }
          tokenSent_ = true;
          writeLine(QByteArrayLiteral("token ") + token);
        } else if constexpr (std::is_same_v<M, protocol::State>) {
          const LinkState state = linkStateOf(m);
          if (!admitted_) {
            // The first State is what admits us. The delay goes back to its start here and not in
            // connected, so that a remote that accepts connections and then refuses them is still
            // tried ever more slowly.
            admitted_ = true;
            retryMs_ = kFirstRetryMs;
            lastRefusal_.reset();
            // Calls made while waiting go out in the order they were made, ahead of any that
            // linkUp may cause. exchange empties the list first, so the loop runs over a list of
            // its own.
            for (const QByteArray& l : std::exchange(unsent_, {})) writeLine(l);
            listener_.linkUp(restoring_);
          }
          listener_.linkState(state);
        } else if constexpr (std::is_same_v<M, protocol::Event>) {
          std::vector<Variant> values;
          values.reserve(m.params.size());
          QVariantMap named;
          for (const auto& [name, value] : m.params) {
            values.push_back(value);
            named.insert(text(name), toQVariant(value));
          }
          // Filled in a second pass, once `values` has its final size, since growth could move the
          // elements and leave the pointers dangling.
          std::vector<Variant*> pointers;
          for (Variant& v : values) pointers.push_back(&v);
          QVariant typed;
          try {
            typed = typedEvent(m.id, pointers);
          } catch (const std::exception& e) {
            gone(QStringLiteral("an event it sent has no form: ") + QString::fromUtf8(e.what()));
            return;
          }
          std::optional<quint64> answers;
          // The text must be a number as a whole: "12" gives 12, "x7" gives none. The event is
          // passed on either way, just without an id it answers.
          if (!m.answers.empty()) {
            bool ours = false;
            answers = QByteArray::fromStdString(m.answers).toULongLong(&ours);
            if (!ours) answers.reset();
          }
          listener_.linkEvent(m.id, typed, text(m.name), named, answers, m.tentative);
        } else if constexpr (std::is_same_v<M, protocol::CallOutcome>) {
          if (m.member.empty()) return;  // not an outcome of a call of ours
          // Any outcome removes the entry. A success is told only where outcomeFulfils was set in
          // send; otherwise the call just stops waiting here, while an error is told in both
          // cases.
          const std::optional<Awaiting> a = takeAwaiting(m.ref);
          if (!a) return;
          if (m.error)
            listener_.linkFailure(a->id,
                                  Error(m.error->number, text(m.error->description), a->source));
          else if (a->outcomeFulfils)
            listener_.linkResult(a->id, m.result ? toQVariant(*m.result) : QVariant());
        } else if constexpr (std::is_same_v<M, protocol::LineError>) {
          if (const std::optional<Awaiting> a = takeAwaiting(m.ref))
            listener_.linkFailure(a->id,
                                  Error(Error::InvalidArgument, text(m.description), a->source));
        } else if constexpr (std::is_same_v<M, protocol::Lineup>) {
          QList<ChannelInfo> channels;
          channels.reserve(static_cast<qsizetype>(m.channels.size()));
          for (const protocol::LineupChannel& c : m.channels) {
            ChannelInfo info;
            info.channel = c.number;
            info.name = QString::fromStdString(c.name);
            info.genre = QString::fromStdString(c.genre);
            info.artist = QString::fromStdString(c.artist);
            info.title = QString::fromStdString(c.title);
            channels.push_back(info);
          }
          // A lineup that comes before the first State is dropped, so the listener does not get
          // channels ahead of linkUp.
          if (admitted_) listener_.linkLineup(channels);
        } else if constexpr (std::is_same_v<M, protocol::Refusal>) {
          // Met again at the next try, a refusal is the same one, however its words count down
          // (a ban's time left): told in the first words, so that the Receiver tells it once.
          Error why(numberOfRefusal(m.code), text(m.description), kSource);
          // With the same code as last time, "banned, 50 s left" is told again as the earlier
          // "banned, 60 s left". A different code replaces the stored one, and admission clears
          // it.
          if (lastRefusal_ && lastRefusal_->first == m.code)
            why = lastRefusal_->second;
          else
            lastRefusal_.emplace(m.code, why);
          refuse(why);
        }
      },
      message);
}

}  // namespace corvane::qt
