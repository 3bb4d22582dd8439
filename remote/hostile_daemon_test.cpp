// SPDX-License-Identifier: MIT
// corvane::Receiver against a daemon that is broken or hostile once it has admitted the
// Receiver, on either link: a line of 100 MB, a flood of events, shapes of no event, a close in
// the middle of a reply. Nothing crashes, hangs or grows without bound, and what goes wrong is
// told in words.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "control/xmcontrol.h"
#include "protocol/messages.h"
#include "qt/receiver.h"
#include "remote/frame_reader.h"
#include "remote/remote_testing.h"
#include "tests/support/qt_app.h"

namespace corvane::remote::testing {
namespace {

constexpr auto kLong = 60s;

QByteArray lineOf(const protocol::Message& m) {
  return QByteArray::fromStdString(protocol::line(m));
}

QByteArray muteEvent(bool muted) {
  return lineOf(
      protocol::Event{"respMuteSet", eventid::respMuteSet, {{"Muted", Variant(muted)}}, {}, false});
}

// A daemon of the test's own on a local socket or a WebSocket (its own handshake and frames,
// so that it can announce a message of any length and send it piece by piece): it admits
// whoever connects as corvane-remote does, then tells the test each line it is sent.
class HostileDaemon {
 public:
  enum class Link { Local, WebSocket };
  explicit HostileDaemon(Link link, const QString& socketPath) : link_(link), reader_(1 << 20) {
    if (link == Link::Local) {
      QLocalServer::removeServer(socketPath);
      if (!local_.listen(socketPath)) throw std::runtime_error("cannot serve the socket");
      QObject::connect(&local_, &QLocalServer::newConnection, [this] {
        peer_ = local_.nextPendingConnection();
        watch();
        admit();
      });
      device_ = "unix:" + socketPath;
    } else {
      if (!tcp_.listen(QHostAddress::LocalHost)) throw std::runtime_error("cannot listen");
      QObject::connect(&tcp_, &QTcpServer::newConnection, [this] {
        peer_ = tcp_.nextPendingConnection();
        watch();
      });
      device_ = QString("ws://127.0.0.1:%1").arg(tcp_.serverPort());
    }
  }
  QString device() const { return device_; }
  QIODevice* peer() const { return peer_; }
  // A peer is there and has not hung up.
  bool connected() const {
    if (auto* l = qobject_cast<QLocalSocket*>(peer_.data()))
      return l->state() == QLocalSocket::ConnectedState;
    if (auto* t = qobject_cast<QTcpSocket*>(peer_.data()))
      return t->state() == QAbstractSocket::ConnectedState;
    return false;
  }
  const QList<QByteArray>& heard() const { return heard_; }
  std::function<void(const QByteArray&)> onLine;

  // One line as the link carries it: with its end, or as a text message.
  void sendLine(const QByteArray& line) {
    if (link_ == Link::Local)
      peer_->write(line + '\n');
    else
      peer_->write(frameHead(line.size()) + line);
  }
  // The start of a text message of `length` bytes (the rest to be written as raw bytes), or
  // on the local socket nothing: its line simply does not end.
  void beginLongLine(qint64 length) {
    if (link_ == Link::WebSocket) peer_->write(frameHead(length));
  }
  void close() {
    if (auto* l = qobject_cast<QLocalSocket*>(peer_.data())) l->disconnectFromServer();
    if (auto* t = qobject_cast<QTcpSocket*>(peer_.data())) t->disconnectFromHost();
  }

 private:
  static QByteArray frameHead(qint64 length) {
    QByteArray head(1, char(0x81));  // a whole text message, unmasked as a server's is
    if (length < 126) {
      head += char(length);
    } else if (length < 65536) {
      head += char(126);
      head += char(length >> 8);
      head += char(length & 0xff);
    } else {
      head += char(127);
      for (int shift = 56; shift >= 0; shift -= 8) head += char((length >> shift) & 0xff);
    }
    return head;
  }
  void watch() {
    QObject::connect(peer_, &QIODevice::readyRead, [this] { read(); });
  }
  void admit() {
    sendLine(lineOf(protocol::Hello{}));
    protocol::State state;
    state.connection = "Open";
    sendLine(lineOf(state));
  }
  void read() {
    const QByteArray bytes = peer_->readAll();
    if (link_ == Link::WebSocket && !upgraded_) {
      request_ += bytes;
      const qsizetype end = request_.indexOf("\r\n\r\n");
      if (end < 0) return;
      const qsizetype at = request_.indexOf("Sec-WebSocket-Key:");
      const QByteArray key =
          request_.mid(at + 18, request_.indexOf("\r\n", at) - at - 18).trimmed();
      const QByteArray accept =
          QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                   QCryptographicHash::Sha1)
              .toBase64();
      peer_->write(
          "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
          "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
          accept + "\r\n\r\n");
      upgraded_ = true;
      admit();
      const QByteArray rest = request_.mid(end + 4);
      if (!rest.isEmpty()) frames(rest);
      return;
    }
    if (link_ == Link::WebSocket) {
      frames(bytes);
      return;
    }
    partial_ += bytes;
    qsizetype end;
    while ((end = partial_.indexOf('\n')) >= 0) {
      heardLine(partial_.left(end));
      partial_.remove(0, end + 1);
    }
  }
  void frames(const QByteArray& bytes) {
    reader_.feed(bytes.constData(), size_t(bytes.size()), [this](FrameReader::Event e) {
      if (e.kind == FrameReader::Kind::Text) heardLine(QByteArray::fromStdString(e.payload));
    });
  }
  void heardLine(const QByteArray& line) {
    heard_ << line;
    if (onLine) onLine(line);
  }

  Link link_;
  QString device_;
  QLocalServer local_;
  QTcpServer tcp_;
  QPointer<QIODevice> peer_;
  QByteArray request_, partial_;
  bool upgraded_ = false;
  FrameReader reader_;
  QList<QByteArray> heard_;
};

struct Hostile : ::testing::Test {
  Hostile() { corvane::testing::ensureQtApp(); }
  QTemporaryDir dir;
  const std::pair<const char*, HostileDaemon::Link> links[2] = {
      {"local socket", HostileDaemon::Link::Local},
      {"WebSocket", HostileDaemon::Link::WebSocket},
  };
  // Opens a Receiver on the daemon; true once it is admitted.
  bool open(Receiver& receiver, HostileDaemon& daemon) {
    receiver.setDevice(daemon.device());
    QFuture<void> opened = receiver.open();
    return waitFor([&] { return opened.isFinished(); }, kLong) &&
           receiver.connectionState() == Receiver::Open;
  }
};

// Under AddressSanitizer freed memory waits in a quarantine of 256 MiB: the bound on growth is
// for the builds without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMostGrowthKiB = 512 * 1024;
#else
constexpr long kMostGrowthKiB = 64 * 1024;
#endif

long residentKiB() {
  return memoryOf(QCoreApplication::applicationPid()).first;
}

// Writes `total` bytes made by `chunk` to the daemon's peer as fast as it takes them, never
// more than a few MB ahead, while noting this process's largest resident memory; ends when all
// went or the connection closed. The largest growth in KiB.
long sendWatchingMemory(HostileDaemon& daemon, qint64 total,
                        const std::function<QByteArray(qint64 at)>& chunk) {
  const long before = residentKiB();
  long most = before;
  qint64 sent = 0;
  QIODevice* peer = daemon.peer();
  // Until the Receiver hangs up.
  auto going = [&] { return daemon.connected(); };
  auto more = [&] {
    while (going() && sent < total && daemon.peer()->bytesToWrite() < (1 << 20)) {
      const QByteArray piece = chunk(sent).left(total - sent);
      daemon.peer()->write(piece);
      sent += piece.size();
    }
    most = std::max(most, residentKiB());
  };
  QObject::connect(peer, &QIODevice::bytesWritten, peer, more);
  more();
  waitFor([&] { return !going() || (sent >= total && daemon.peer()->bytesToWrite() == 0); }, 120s);
  most = std::max(most, residentKiB());
  if (daemon.peer()) QObject::disconnect(peer, &QIODevice::bytesWritten, peer, nullptr);
  return most - before;
}

// A line of 100 MB is cut off at the protocol's longest line, in words, with the client's
// memory about as it was; on either link.
TEST_F(Hostile, ALineOfAHundredMegabytesIsRefusedInBoundedMemory) {
  constexpr qint64 kLine = 100 << 20;
  for (const auto& [what, link] : links) {
    SCOPED_TRACE(what);
    HostileDaemon daemon(link, dir.filePath("hostile.sock"));
    Receiver receiver;
    ASSERT_TRUE(open(receiver, daemon));
    QSignalSpy errors(&receiver, &Receiver::errorOccurred);
    daemon.beginLongLine(kLine);
    const QByteArray piece(64 * 1024, 'x');
    const long growth = sendWatchingMemory(daemon, kLine, [&](qint64) { return piece; });
    EXPECT_LT(growth, kMostGrowthKiB) << "KiB";
    ASSERT_TRUE(waitFor([&] { return receiver.connectionState() != Receiver::Open; }, kLong));
    ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }, kLong));
    const Error e = errors.first().first().value<Error>();
    EXPECT_EQ(e.number(), Error::HangUp) << e.toString().toStdString();
    EXPECT_FALSE(e.description().isEmpty());
  }
}

// Events as fast as the link carries them (some 64 MB of them): the Receiver hears them in
// turn, its memory stays about as it was, and it still answers, and closes, at once after.
TEST_F(Hostile, AFloodOfEventsIsHeardInBoundedMemoryAndLeavesTheReceiverResponsive) {
  constexpr qint64 kFlood = 64 << 20;
  for (const auto& [what, link] : links) {
    SCOPED_TRACE(what);
    HostileDaemon daemon(link, dir.filePath("hostile.sock"));
    Receiver receiver;
    ASSERT_TRUE(open(receiver, daemon));
    long heard = 0;
    QObject::connect(&receiver, &Receiver::muteSet, &receiver, [&] { ++heard; });
    // A batch of events, each as the link frames it.
    QByteArray batch;
    for (int i = 0; i < 512; ++i) {
      const QByteArray line = muteEvent(i % 2 == 0);
      if (link == HostileDaemon::Link::Local) {
        batch += line + '\n';
      } else {
        batch += char(0x81);
        batch += char(line.size());
        batch += line;
      }
    }
    const qint64 total = kFlood / batch.size() * batch.size();
    const long growth = sendWatchingMemory(daemon, total, [&](qint64) { return batch; });
    EXPECT_LT(growth, kMostGrowthKiB) << "KiB";
    const long events = total / batch.size() * 512;
    EXPECT_TRUE(waitFor([&] { return heard == events; }, kLong)) << heard << " of " << events;
    EXPECT_EQ(receiver.connectionState(), Receiver::Open);
    // Still a client: a call goes out and its outcome comes back.
    daemon.onLine = [&](const QByteArray& line) {
      // The call comes with its request id in front: "@N/MS getCurrentChannelNumber".
      if (line.contains("getCurrentChannelNumber"))
        daemon.sendLine(
            lineOf(protocol::CallOutcome{"getCurrentChannelNumber", Variant(7), {}, {}}));
    };
    QFuture<QVariant> answer = receiver.call("getCurrentChannelNumber");
    ASSERT_TRUE(waitFor([&] { return answer.isFinished(); }, kLong));
    EXPECT_EQ(answer.result().toInt(), 7);
    QFuture<void> closed = receiver.close();
    EXPECT_TRUE(waitFor([&] { return closed.isFinished(); }, kLong));
  }
}

// Once admitted, what is not of the protocol ends the connection in words, and a close in the
// middle of a reply fails the call that waits for it: no crash, no call left waiting. An event
// of a number it does not know (a newer daemon's) is passed over, and the client goes on.
TEST_F(Hostile, ShapesOfNoMessageAndACloseMidReplyEndTheConnectionInWords) {
  const QByteArray outcome =
      lineOf(protocol::CallOutcome{"getCurrentChannelNumber", Variant(7), {}, {}});
  struct Case {
    const char* what;
    QByteArray reply;  // sent for the call
    bool ends;         // the connection ends; else the outcome follows and is heard
    bool cut;          // the reply is cut short and the daemon closes
    const char* words;
  } cases[] = {
      {"truncated JSON", R"({"call":"getCurrentChannelNumber","resu)", true, false,
       "not of its protocol"},
      {"an object of an unknown kind", R"({"greeting":1})", true, false, "not of its protocol"},
      {"an event of a known name with its fields of other types",
       R"({"event":"respMuteSet","id":"5","params":[1]})", true, false, "not of its protocol"},
      {"an event with fewer values than it takes",
       R"({"event":"respChannelChanged","id":4,"params":{"ChannelNumber":{"t":"i2","v":8}}})", true,
       false, "respChannelChanged takes 4 values, not 1"},
      {"an event of no known number", R"({"event":"respNothing","id":99999,"params":{}})", false,
       false, ""},
      {"a close in the middle of a reply", R"({"call":"getCurrentChannelNumber","res)", true, true,
       "went away"},
  };
  for (const auto& [what, link] : links) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(what) + ": " + c.what);
      HostileDaemon daemon(link, dir.filePath("hostile.sock"));
      Receiver receiver;
      ASSERT_TRUE(open(receiver, daemon));
      QSignalSpy errors(&receiver, &Receiver::errorOccurred);
      daemon.onLine = [&](const QByteArray& line) {
        if (!line.contains("getCurrentChannelNumber")) return;
        if (!c.cut) {
          daemon.sendLine(c.reply);
          if (!c.ends) daemon.sendLine(outcome);
          return;
        }
        // A reply cut short: a line without its end, a message with less than its head says.
        daemon.beginLongLine(c.reply.size() + 100);
        daemon.peer()->write(c.reply);
        daemon.close();
      };
      QFuture<QVariant> answer = receiver.call("getCurrentChannelNumber");
      ASSERT_TRUE(waitFor([&] { return answer.isFinished(); }, kLong));
      if (!c.ends) {
        EXPECT_EQ(answer.result().toInt(), 7);
        EXPECT_EQ(receiver.connectionState(), Receiver::Open);
        EXPECT_TRUE(errors.isEmpty());
        continue;
      }
      try {
        answer.waitForFinished();
        ADD_FAILURE() << "the call did not fail";
      } catch (const Error& e) {
        EXPECT_NE(e.number(), Error::ReplyTimeout) << e.toString().toStdString();
      }
      ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }, kLong));
      const Error e = errors.first().first().value<Error>();
      EXPECT_EQ(e.number(), Error::HangUp) << e.toString().toStdString();
      EXPECT_TRUE(e.description().contains(c.words)) << e.toString().toStdString();
      EXPECT_NE(receiver.connectionState(), Receiver::Open);
    }
  }
}

}  // namespace
}  // namespace corvane::remote::testing
