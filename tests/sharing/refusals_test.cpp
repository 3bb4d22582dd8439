// SPDX-License-Identifier: MIT
// A client the daemon refuses again and again, as it follows the daemon, is told once in words
// and tries further and further apart: a ban of its address on the WebSocket (its tries
// counted at a door in front of the daemon), and a local socket its user may not connect to
// (the real radio run as nobody, its tries counted by strace).
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <memory>

#include "qt/receiver.h"
#include "remote/remote_testing.h"
#include "tests/support/qt_app.h"
#include "tests/support/staged_program.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;
using remote::testing::RemoteUnderTest;
using remote::testing::waitFor;
using remote::testing::writeFile;

constexpr auto kLong = 60s;
const QByteArray kToken = "a token long enough to pass";

// A door in front of the daemon's port: it passes bytes both ways, notes when each connection
// came, and can cut them all, as a network that fails for a moment does.
class Door {
 public:
  explicit Door(quint16 to) : to_(to) {
    if (!server_.listen(QHostAddress::LocalHost)) throw std::runtime_error("cannot listen");
    clock_.start();
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* in = server_.nextPendingConnection()) {
        came_.push_back(clock_.elapsed());
        auto* out = new QTcpSocket(in);
        QObject::connect(in, &QTcpSocket::readyRead, [in, out] { out->write(in->readAll()); });
        QObject::connect(out, &QTcpSocket::readyRead, [in, out] { in->write(out->readAll()); });
        QObject::connect(out, &QTcpSocket::connected, [in, out] { out->write(in->readAll()); });
        QObject::connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
        QObject::connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
        out->connectToHost(QHostAddress::LocalHost, to_);
        open_.push_back(in);
      }
    });
  }
  quint16 port() const { return server_.serverPort(); }
  // When each connection came, in ms since the door opened.
  const std::vector<qint64>& came() const { return came_; }
  void cutAll() {
    for (const QPointer<QTcpSocket>& s : open_)
      if (s) s->abort();
    open_.clear();
  }

 private:
  quint16 to_;
  QTcpServer server_;
  QElapsedTimer clock_;
  std::vector<qint64> came_;
  std::vector<QPointer<QTcpSocket>> open_;
};

// The gaps between tries at least those of a back-off from a second, doubling up to half a
// minute (a loaded machine only makes them longer): not a storm.
void expectBackOff(const std::vector<qint64>& tries) {
  ASSERT_GE(tries.size(), 4u);
  for (size_t i = 0; i + 1 < tries.size(); ++i) {
    const qint64 least = std::min<qint64>(800 << std::min<size_t>(i, 5), 24000);
    EXPECT_GE(tries[i + 1] - tries[i], least) << "gap " << i;
  }
}

// A Receiver on the WebSocket, its address then shut out by another client's bad tokens: once
// its connection fails, each try is refused with the ban's words, told once, and the tries
// come one, two, four, eight seconds apart. (The daemon bans after ten bad tokens, judging them
// ever more slowly: the ban alone takes about a minute.)
TEST(Refusals, ABannedReceiverIsToldOnceAndTriesFurtherAndFurtherApart) {
  ensureQtApp();
  QTemporaryDir dir;
  const QString tokenFile = writeFile(dir, "token", kToken + "\n");
  RemoteUnderTest remote({"--token-file", tokenFile});
  Door door(remote.port());
  Receiver receiver;
  receiver.setAutoReconnect(true);
  receiver.setTokenFile(tokenFile);
  receiver.setDevice(QString("ws://127.0.0.1:%1").arg(door.port()));
  QFuture<void> opened = receiver.open();
  ASSERT_TRUE(waitFor([&] { return opened.isFinished(); }, kLong));
  ASSERT_EQ(receiver.connectionState(), Receiver::Open);

  // Another client on the same address guesses, one bad token after another, each answered
  // more slowly than the one before, until the address is shut out.
  for (int i = 0; i < 10; ++i) {
    remote::testing::WsPeer guesser;
    ASSERT_TRUE(guesser.open(remote.port())) << "guess " << i;
    guesser.sendText("token not the token at all, " + QByteArray::number(i));
    ASSERT_TRUE(waitFor([&] { return guesser.closed(); }, kLong)) << "guess " << i;
  }
  auto late = std::make_unique<remote::testing::WsPeer>();
  ASSERT_TRUE(late->open(remote.port()));
  ASSERT_TRUE(waitFor([&] { return late->closed(); }, kLong));
  ASSERT_EQ(remote::testing::first(*late, "error")["error"]["code"], "banned");
  EXPECT_EQ(receiver.connectionState(), Receiver::Open);  // what was admitted stays

  QSignalSpy errors(&receiver, &Receiver::errorOccurred);
  const size_t before = door.came().size();
  door.cutAll();
  ASSERT_TRUE(waitFor([&] { return door.came().size() >= before + 4; }, kLong));
  std::vector<qint64> tries(door.came().begin() + qsizetype(before), door.came().end());
  expectBackOff(tries);
  EXPECT_EQ(receiver.connectionState(), Receiver::Reconnecting);
  // The loss, then the ban once, however many tries met it.
  int bans = 0;
  for (const QList<QVariant>& e : errors) {
    const Error error = e.first().value<Error>();
    if (!error.description().contains("too many bad tokens")) continue;
    ++bans;
    EXPECT_EQ(error.number(), Error::PermissionDenied) << error.toString().toStdString();
  }
  EXPECT_EQ(bans, 1);
  EXPECT_LE(errors.size(), 3);
}

std::optional<uid_t> nobody() {
  const passwd* entry = ::getpwnam("nobody");
  if (!entry) return std::nullopt;
  return entry->pw_uid;
}

// The radio, run as nobody on a daemon's local socket open to everyone; the daemon comes back
// with a socket for its own user alone. The radio says why in words, once, and its tries at
// the socket come further and further apart.
TEST(Refusals, ASocketItsUserMayNotReachIsToldOnceAndTriedFurtherAndFurtherApart) {
  ensureQtApp();
  const std::optional<uid_t> as = nobody();
  if (::geteuid() != 0 || !as) GTEST_SKIP() << "needs root and a user nobody";
  if (!QFile::exists("/usr/bin/strace")) GTEST_FAIL() << "strace is missing (scripts/setup)";
  // A folder nobody may enter, for the socket.
  TempDir place("/tmp");
  ::chmod(place.path().c_str(), 0755);
  const QString socket = QString::fromStdString((place.path() / "remote.sock").string());
  const QString trace = QString::fromStdString((place.path() / "trace").string());
  auto first =
      std::make_unique<RemoteUnderTest>(QStringList{"--socket", socket, "--socket-mode", "0666"});
  const QString sim = first->device();

  const StagedProgram radio(CORVANE_RADIO_PROGRAM);
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : radio.environment())
    env.insert(QString::fromStdString(name), QString::fromStdString(value));
  env.insert("HOME", "/tmp");
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  QByteArray said;
  QObject::connect(&process, &QProcess::readyReadStandardOutput,
                   [&] { said += process.readAllStandardOutput(); });
  process.start(
      "/usr/bin/strace",
      {"-f", "-e", "trace=connect", "-e", "signal=none", "-ttt", "-o", trace, "/usr/bin/setpriv",
       QString("--reuid=%1").arg(*as), QString("--regid=%1").arg(*as), "--clear-groups",
       QString::fromStdString(radio.path()), "--headless", "3600", "unix:" + socket});
  ASSERT_TRUE(process.waitForStarted());
  ASSERT_TRUE(waitFor([&] { return said.contains("power: on"); }, kLong)) << said.toStdString();

  ASSERT_EQ(first->stop(), 0);
  RemoteUnderTest again({"--socket", socket, "--socket-mode", "0600"}, {}, sim);
  // The tries at the socket, from strace's record: when each was made.
  auto tries = [&] {
    QFile f(trace);
    f.open(QIODevice::ReadOnly);
    std::vector<qint64> at;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (line.contains("connect(") && line.contains(QFile::encodeName(socket)) &&
          line.contains("EACCES")) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 1) at.push_back(qint64(fields[1].toDouble() * 1000));
      }
    return at;
  };
  ASSERT_TRUE(waitFor([&] { return tries().size() >= 4; }, 120s)) << said.toStdString();
  expectBackOff(tries());
  // strace passes a SIGTERM of its own on to nothing: the radio's pid is in its record.
  QFile f(trace);
  f.open(QIODevice::ReadOnly);
  const QByteArray lastLine = f.readAll().trimmed().split('\n').last();
  const pid_t radioPid = pid_t(lastLine.split(' ').first().toInt());
  ASSERT_GT(radioPid, 0);
  ::kill(radioPid, SIGTERM);
  ASSERT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }, kLong));
  said += process.readAllStandardOutput();
  // Told in words, once, however many tries met it.
  EXPECT_EQ(said.count("error: 8011: Cannot reach the remote at unix:" + QFile::encodeName(socket) +
                       ": permission denied"),
            1)
      << said.toStdString();
}

}  // namespace
}  // namespace corvane::testing
