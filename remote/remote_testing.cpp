// SPDX-License-Identifier: MIT
#include "remote/remote_testing.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>
#include <stdexcept>

namespace corvane::remote::testing {

// Runs corvane-remote as a child process and talks to it as its clients do, over WebSocket, HTTP
// and a local socket. Nearly all waiting goes through waitFor, which turns the Qt event loop on
// the calling thread, so a QCoreApplication must exist and the signal handlers gather their data
// while it turns. RemoteUnderTest starts the simulator unless given a device, then the remote, and
// learns the port that clients connect to from the remote's output. Replies end up in buffers or
// message lists, which the lookup functions search from the start on every call.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  bool expired = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] { expired = true; });
  guard.start(timeout);
  // Some conditions (a file appears, a process ends) raise no event here: look now and then.
  QTimer tick;
  tick.start(10);
  while (!done() && !expired) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // Asked afresh, so a condition that came true just as the time ran out still counts. The
  // condition is therefore called again after it first holds and must bear that.
  return done();
}

RemoteUnderTest::RemoteUnderTest(QStringList args, QStringList simArgs, QString device)
    : simArgs_(std::move(simArgs)) {
  link_ = device.isEmpty() ? dir.filePath("receiver") : device;
  if (device.isEmpty()) startSim();
  remote_.setProgram(CORVANE_REMOTE_PROGRAM);
  // Under AddressSanitizer freed memory waits in a quarantine of 256 MiB; a smaller one keeps
  // the remote's memory about what it would be without the sanitizer. Ignored otherwise.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString asan = env.value("ASAN_OPTIONS");
  // Goes after any inherited options, so that it wins over an earlier setting of the same name:
  // "detect_leaks=0" becomes "detect_leaks=0:quarantine_size_mb=8".
  env.insert("ASAN_OPTIONS", (asan.isEmpty() ? "" : asan + ":") + "quarantine_size_mb=8");
  remote_.setProcessEnvironment(env);
  // Port 0 lets the system choose a free port, so that several instances can run side by side; the
  // number chosen is read back from the output below.
  remote_.setArguments(QStringList{"--device", link_, "--listen", "127.0.0.1:0"} + args);
  remote_.start();
  if (!remote_.waitForStarted()) throw std::runtime_error("corvane-remote did not start");
  QByteArray out;
  waitFor([&] {
    out += remote_.readAllStandardOutput();
    // The second condition ends the wait at once when the remote exits without printing a line.
    return out.contains('\n') || remote_.state() == QProcess::NotRunning;
  });
  // The port stands between the last colon and the slash after it: output ending in ":40123/"
  // gives 40123. Text that is no number, or no output, gives 0, which is taken as a failure to
  // serve.
  const qsizetype colon = out.lastIndexOf(':');
  port_ = static_cast<quint16>(out.mid(colon + 1, out.indexOf('/', colon) - colon - 1).toUInt());
  if (port_ == 0)
    throw std::runtime_error("corvane-remote did not serve: " +
                             (out + remote_.readAllStandardError()).toStdString());
}

RemoteUnderTest::~RemoteUnderTest() {
  remote_.terminate();
  // Ten seconds to end in good order, then by force. The remote goes before the simulator, so it
  // does not see its device vanish while it shuts down.
  if (!remote_.waitForFinished(10000)) remote_.kill();
  remote_.waitForFinished();
  if (sim_.state() != QProcess::NotRunning) {
    sim_.terminate();
    sim_.waitForFinished();
  }
}

int RemoteUnderTest::stop() {
  remote_.terminate();
  const bool ended = waitFor([&] { return remote_.state() == QProcess::NotRunning; }, 30s);
  // Keeps what the remote said last, so errors() still returns it after the end.
  errors();
  if (!ended) return -1;
  // A crash gives -1, as running out of time does, since exitCode() means something only after a
  // normal exit.
  return remote_.exitStatus() == QProcess::NormalExit ? remote_.exitCode() : -1;
}

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes,
                  QFileDevice::Permissions mode) {
  QFile f(dir.filePath(name));
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  f.setPermissions(mode);
  // The file is closed, and so fully written, when f goes out of scope, before the caller can use
  // the path.
  return f.fileName();
}

bool closedWith(WsPeer& peer, int code) {
  // The code is looked at only once the connection has closed; a peer still open after waitFor's
  // default time gives false.
  return waitFor([&] { return peer.closed(); }) && peer.closeCode() == code;
}

bool makeCertificate(const QTemporaryDir& dir, const QString& stem, const QStringList& keyOptions) {
  QProcess openssl;
  openssl.start("openssl", QStringList{"req", "-x509", "-newkey", "rsa:2048", "-days", "1", "-subj",
                                       "/CN=127.0.0.1", "-keyout", dir.filePath(stem + ".key"),
                                       "-out", dir.filePath(stem + ".crt")} +
                               keyOptions);
  // Also false when openssl cannot be started, since there is then no process to wait for.
  return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}

bool refusesToStart(const QStringList& args, QByteArray* said) {
  QProcess p;
  p.start(CORVANE_REMOTE_PROGRAM, QStringList{"--device", "/dev/null"} + args);
  if (!p.waitForStarted()) return false;
  const bool ended =
      waitFor([&] { return p.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
  *said = p.readAllStandardError();
  if (!ended) {
    p.kill();
    p.waitForFinished();
    return false;
  }
  // Status 2 alone counts as a refusal; a crash or another status does not.
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 2;
}

std::pair<long, long> memoryOf(qint64 pid) {
  QFile status(QString("/proc/%1/status").arg(pid));
  status.open(QIODevice::ReadOnly);
  long rss = 0, peak = 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    // "VmRSS:" is six characters long, so "VmRSS:    5120 kB" leaves "5120 kB" and then 5120. When
    // the process is gone nothing is read and both numbers stay 0.
    if (line.startsWith("VmRSS:")) rss = line.mid(6).trimmed().split(' ').first().toLong();
    if (line.startsWith("VmHWM:")) peak = line.mid(6).trimmed().split(' ').first().toLong();
  }
  return {rss, peak};
}

void RemoteUnderTest::startSim() {
  startSimulator(sim_, link_, simArgs_);
}

LocalPeer::LocalPeer() {
  QObject::connect(&socket, &QLocalSocket::readyRead, [this] {
    partial_ += socket.readAll();
    qsizetype end = 0;
    // One read may bring several lines or part of one. After {"a":1}, a newline and {"b", one
    // message is stored and the four characters {"b" wait in partial_ for the rest.
    while ((end = partial_.indexOf('\n')) >= 0) {
      // With exceptions turned off, a line that is not JSON becomes a discarded value; it keeps
      // its place in the list, and first() passes over it because it is no object.
      messages_.push_back(Json::parse(partial_.left(end).toStdString(), nullptr, false));
      partial_.remove(0, end + 1);
    }
  });
  QObject::connect(&socket, &QLocalSocket::disconnected, [this] { closed_ = true; });
}

bool LocalPeer::open(const QString& path, std::chrono::milliseconds timeout) {
  bool failed = false;
  const auto watch =
      QObject::connect(&socket, &QLocalSocket::errorOccurred, [&failed] { failed = true; });
  socket.connectToServer(path);
  waitFor([&] { return socket.state() == QLocalSocket::ConnectedState || failed; }, timeout);
  // The handler refers to the local `failed`, so it must be gone before this function returns.
  QObject::disconnect(watch);
  return socket.state() == QLocalSocket::ConnectedState;
}

Json LocalPeer::first(const char* key, const char* value) const {
  for (const Json& j : messages_) {
    // The key must be known to exist before j[key] below, which on a const object may not be used
    // for a missing one.
    if (!j.is_object() || !j.contains(key)) continue;
    if (!value || (j[key].is_string() && j[key] == value)) return j;
  }
  return nullptr;
}

void RemoteUnderTest::unplug() {
  sim_.terminate();
  // sim_ can hold one process at a time, so the old one has to end before plugIn() starts the
  // next.
  sim_.waitForFinished();
}

void RemoteUnderTest::plugIn() {
  startSim();
}

std::unique_ptr<WsPeer> RemoteUnderTest::client(const QByteArray& token) {
  auto peer = std::make_unique<WsPeer>();
  // The result is never a null pointer: a peer that failed to connect, or was closed early, is
  // returned as it is for the caller to examine.
  if (!peer->open(port_)) return peer;
  if (!token.isEmpty()) {
    // The token goes out only after the remote has sent a message with the key "token", or the
    // wait for one has run out.
    waitFor([&] { return has(*peer, "token"); });
    peer->sendText("token " + token);
  }
  waitFor([&] { return has(*peer, "state") || peer->closed(); });
  return peer;
}

HttpReply exchange(quint16 port, const QByteArray& request, std::chrono::milliseconds timeout,
                   const QHostAddress& to) {
  QTcpSocket s;
  HttpReply r;
  QByteArray in;
  QObject::connect(&s, &QTcpSocket::readyRead, [&] { in += s.readAll(); });
  QObject::connect(&s, &QTcpSocket::disconnected, [&] { r.closed = true; });
  s.connectToHost(to, port);
  if (!s.waitForConnected(30000)) return r;
  qsizetype sent = 0;
  const auto complete = [&] {
    const qsizetype end = in.indexOf("\r\n\r\n");
    if (end < 0) return false;
    const QByteArray head = in.left(end);
    const qsizetype at = head.toLower().indexOf("content-length:");
    // "content-length:" has 15 characters. With the blank line at byte 100 and a length of 5, the
    // answer is whole at 100 + 4 + 5 = 109 bytes; without the header, the blank line completes it.
    const qsizetype length =
        at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
    return head.startsWith("HEAD") || in.size() >= end + 4 + length;
  };
  waitFor(
      [&] {
        // The rest goes in only as the remote takes it, so a flood costs the test little.
        while (sent < request.size() && s.bytesToWrite() < (1 << 20) && !r.closed) {
          // Pieces of 64 KiB are added while less than 1 MiB is waiting. waitFor calls this again
          // as events arrive, so sending resumes when the socket has drained.
          const QByteArray piece = request.mid(sent, 1 << 16);
          s.write(piece);
          sent += piece.size();
        }
        return r.closed || (sent == request.size() && complete() && in.contains("\r\n\r\n"));
      },
      timeout);
  in += s.readAll();
  const qsizetype end = in.indexOf("\r\n\r\n");
  r.head = in.left(end);
  r.body = end < 0 ? QByteArray() : in.mid(end + 4);
  // The three digits after the nine characters of "HTTP/1.1 " are the status; any other start
  // leaves it 0.
  if (in.startsWith("HTTP/1.1 ")) r.status = in.mid(9, 3).toInt();
  return r;
}

qint64 pingFlood(WsPeer& peer, qint64 most) {
  peer.stopReading();
  // 125 bytes is the largest payload WebSocket allows in a control frame, and 0x9 marks a ping.
  const QByteArray ping = WsPeer::frame(0x9, QByteArray(125, 'p'));
  QByteArray burst;
  for (int i = 0; i < 512; ++i) burst += ping;
  qint64 sent = 0;
  QSslSocket& s = peer.socket();
  waitFor(
      [&] {
        while (s.bytesToWrite() < (1 << 20) && sent < most &&
               s.state() == QAbstractSocket::ConnectedState) {
          s.write(burst);
          // Counts bytes handed to the socket, some perhaps still queued. Bursts go out whole, so
          // the total can pass `most` by less than one burst.
          sent += burst.size();
        }
        return s.state() != QAbstractSocket::ConnectedState || sent >= most;
      },
      60s);
  return sent;
}

std::vector<Json> parsed(const WsPeer& peer) {
  std::vector<Json> out;
  for (const QByteArray& m : peer.messages())
    out.push_back(Json::parse(m.toStdString(), nullptr, false));
  return out;
}

Json first(const WsPeer& peer, const char* key, const char* value) {
  for (const QByteArray& m : peer.messages()) {
    Json j = Json::parse(m.toStdString(), nullptr, false);
    if (!j.is_object() || !j.contains(key)) continue;
    if (!value || (j[key].is_string() && j[key] == value)) return j;
  }
  return nullptr;
}

bool has(const WsPeer& peer, const char* key, const char* value) {
  // A match is always an object, so null can only mean that nothing was found.
  return !first(peer, key, value).is_null();
}

}  // namespace corvane::remote::testing
