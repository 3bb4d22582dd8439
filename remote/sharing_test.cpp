// SPDX-License-Identifier: MIT
// corvane-remote for programs that share its receiver: the hello each connection starts with,
// refusals told apart by their codes, the snapshot a client starts from, and the local socket,
// made by the remote or handed over by systemd. The real program, the real simulator, real
// sockets.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "qt/receiver.h"
#include "remote/remote_testing.h"
#include "tests/support/qt_app.h"

namespace corvane::remote::testing {
namespace {

constexpr auto kLong = 60s;  // for what a loaded machine does: a start, a walk of replies

struct RemoteSharing : ::testing::Test {
  RemoteSharing() { corvane::testing::ensureQtApp(); }
  QTemporaryDir dir;
  QString socketPath() const { return dir.filePath("remote.sock"); }
};

// The first object of every connection, before a token is asked for.
TEST_F(RemoteSharing, EveryConnectionStartsWithTheHelloOfWhatTheRemoteAllows) {
  struct Case {
    QStringList args;
    bool lifecycle, raw;
  } cases[] = {
      {{}, false, false},
      {{"--allow-raw"}, false, true},
      {{"--allow-lifecycle", "--allow-raw"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const QByteArray token = "a token long enough to pass";
    RemoteUnderTest remote(c.args + QStringList{"--token-file", writeFile(dir, "token", token),
                                                "--socket", socketPath()});
    WsPeer network;
    ASSERT_TRUE(network.open(remote.port()));
    ASSERT_TRUE(waitFor([&] { return network.messages().size() >= 2; }, kLong));
    const Json hello = Json::parse(network.messages()[0].toStdString());
    EXPECT_EQ(hello["hello"]["protocol"], 1);
    EXPECT_EQ(hello["hello"]["allows"]["lifecycle"], c.lifecycle);
    EXPECT_EQ(hello["hello"]["allows"]["raw"], c.raw);
    EXPECT_EQ(Json::parse(network.messages()[1].toStdString()),
              Json::parse(R"({"token":"required"})"));

    LocalPeer local;
    ASSERT_TRUE(local.open(socketPath()));
    ASSERT_TRUE(waitFor([&] { return local.has("state"); }, kLong));
    EXPECT_EQ(local.messages()[0], hello);
    EXPECT_FALSE(local.has("token"));  // no token on the local socket
  }
}

// A client that speaks another version is told so and refused; one of this version is
// answered, before its token too.
TEST_F(RemoteSharing, AClientsHelloOfAnotherVersionIsRefusedInWords) {
  const QByteArray token = "a token long enough to pass";
  RemoteUnderTest remote(
      {"--token-file", writeFile(dir, "token", token), "--socket", socketPath()});

  WsPeer same;
  ASSERT_TRUE(same.open(remote.port()));
  same.sendText("hello 1");
  ASSERT_TRUE(waitFor([&] { return parsed(same).size() >= 3; }, kLong));
  EXPECT_TRUE(parsed(same)[2].contains("hello"));
  same.sendText("token " + token);
  ASSERT_TRUE(waitFor([&] { return has(same, "state"); }, kLong));

  WsPeer other;
  ASSERT_TRUE(other.open(remote.port()));
  other.sendText("hello 2");
  ASSERT_TRUE(waitFor([&] { return has(other, "error"); }, kLong));
  const Json refusal = first(other, "error")["error"];
  EXPECT_EQ(refusal["code"], "version");
  EXPECT_EQ(refusal["description"],
            "this remote speaks protocol version 1, the client version 2: use programs of one "
            "release on both sides");
  EXPECT_TRUE(closedWith(other, 1008));
  EXPECT_FALSE(has(other, "state"));

  LocalPeer local;
  ASSERT_TRUE(local.open(socketPath()));
  local.send("hello 1\n\"unterminated");
  ASSERT_TRUE(waitFor([&] { return local.has("error"); }, kLong));
  size_t hellos = 0;
  for (const Json& j : local.messages()) hellos += j.contains("hello");
  EXPECT_EQ(hellos, 2u);                                // the remote's first, and its answer
  EXPECT_EQ(local.first("error")["error"]["line"], 2);  // the hello was line 1
  local.send("hello 7");
  ASSERT_TRUE(waitFor([&] { return local.closed(); }, kLong));
  ASSERT_FALSE(local.messages().empty());
  EXPECT_EQ(local.messages().back()["error"]["code"], "version");
  // The others lose nothing.
  same.sendText("getCurrentRadioID");
  EXPECT_TRUE(waitFor([&] { return has(same, "call", "getCurrentRadioID"); }, kLong));
}

// Programs tell refusals apart by their codes; the words are for people.
TEST_F(RemoteSharing, EachRefusalCarriesItsCode) {
  const QByteArray token = "a token long enough to pass";
  RemoteUnderTest remote({"--token-file", writeFile(dir, "token", token), "--max-message", "100"});
  struct Case {
    const char* what;
    QByteArray first, second;
    const char* code;
    const char* limit;
  } cases[] = {
      {"a statement before the token", "GetRadioIDXM", {}, "token-required", nullptr},
      {"a wrong token", "token " + token + "!", {}, "token-wrong", nullptr},
      {"a message too large", "token " + token, QByteArray(200, 'x'), "limit", "message size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WsPeer peer;
    ASSERT_TRUE(peer.open(remote.port()));
    ASSERT_TRUE(waitFor([&] { return has(peer, "token"); }, kLong));
    peer.sendText(c.first);
    if (!c.second.isEmpty()) {
      ASSERT_TRUE(waitFor([&] { return has(peer, "state"); }, kLong));
      peer.sendText(c.second);
    }
    ASSERT_TRUE(waitFor([&] { return has(peer, "error"); }, kLong));
    const Json error = first(peer, "error")["error"];
    EXPECT_EQ(error["code"], c.code);
    EXPECT_EQ(error.value("limit", ""), c.limit ? c.limit : "");
    EXPECT_TRUE(waitFor([&] { return peer.closed(); }, kLong));
  }
}

// A client that connects mid-song has the receiver's state from the first object on.
TEST_F(RemoteSharing, AClientThatConnectsMidSongStartsWithWhatPlays) {
  RemoteUnderTest remote({"--socket", socketPath()});
  auto tuner = remote.client();
  ASSERT_TRUE(has(*tuner, "state"));
  tuner->sendText(
      "PowerUpXM\nwait respPoweredOn 30000\nChangeChannelXM 8\nwait respChannelChanged 30000\n"
      "GetChannelInformationXM 8\nwait respChannelInfo 30000\nSetMuteXM 1\nwait respMuteSet 30000\n"
      "GetSignalInformationXM\nwait respExtendedSignalQuality 30000\nMonitorLabelChangeXM 8\n"
      "wait respMonitorSongTime 30000");
  ASSERT_TRUE(waitFor([&] { return has(*tuner, "event", "respMonitorSongTime"); }, kLong));

  // What the others did reaches the remote's own view as it reaches the clients; a client
  // that comes a moment later sees it whole.
  Json state;
  ASSERT_TRUE(waitFor(
      [&] {
        LocalPeer late;
        if (!late.open(socketPath())) return false;
        if (!waitFor([&] { return late.has("state"); }, kLong)) return false;
        state = late.first("state")["state"];
        return state.value("song", Json()).is_object() && state.value("signal", Json()).is_object();
      },
      kLong))
      << state.dump();
  EXPECT_EQ(state["connection"], "Open");
  EXPECT_EQ(state["powered"], true);
  EXPECT_EQ(state["channel"], 8);
  EXPECT_EQ(state["name"], "Backroad Country");
  EXPECT_EQ(state["genre"], "Country");
  EXPECT_FALSE(state["artist"].get<std::string>().empty());
  EXPECT_FALSE(state["title"].get<std::string>().empty());
  EXPECT_EQ(state["muted"], true);
  EXPECT_GT(state["song"]["lengthSeconds"], 0);
  EXPECT_GE(state["song"]["elapsedSeconds"], 0);
  EXPECT_LE(state["song"]["elapsedSeconds"], state["song"]["lengthSeconds"]);
  EXPECT_FALSE(state["signal"]["signal"].get<std::string>().empty());
}

// The local socket speaks the protocol of /ws, with no token: who may connect is the socket
// file's business. Each peer is named in the log by its uid and pid.
TEST_F(RemoteSharing, TheLocalSocketServesWithoutATokenAndLogsEachPeer) {
  const QByteArray token = "a token long enough to pass";
  RemoteUnderTest remote({"--token-file", writeFile(dir, "token", token), "--socket", socketPath(),
                          "--max-message", "1000"});
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_gid, ::getegid());

  LocalPeer a, b;
  ASSERT_TRUE(a.open(socketPath()));
  ASSERT_TRUE(b.open(socketPath()));
  ASSERT_TRUE(waitFor([&] { return a.has("state") && b.has("state"); }, kLong));
  a.send("GetRadioIDXM\nwait respRadioID 30000");
  b.send("getCurrentChannelNumber\n\"unterminated");
  ASSERT_TRUE(waitFor(
      [&] {
        return a.has("event", "respRadioID") && b.has("event", "respRadioID") && b.has("error");
      },
      kLong));
  EXPECT_TRUE(a.has("call", "GetRadioIDXM"));
  EXPECT_FALSE(b.has("call", "GetRadioIDXM"));
  EXPECT_EQ(b.first("error")["error"]["line"], 2);
  EXPECT_EQ(b.first("error")["error"]["code"], "statement");
  const QString log = QString::fromUtf8(remote.errors());
  EXPECT_TRUE(log.contains(QString("on the local socket (uid %1, pid %2)")
                               .arg(::getuid())
                               .arg(QCoreApplication::applicationPid())))
      << log.toStdString();

  // A line over the limit is refused like a message over it, and ends only its own client.
  b.send(QByteArray(2000, 'x'));
  ASSERT_TRUE(waitFor([&] { return b.closed(); }, kLong));
  ASSERT_FALSE(b.messages().empty());
  EXPECT_EQ(b.messages().back()["error"]["limit"], "message size");
  a.send("quit");
  EXPECT_TRUE(waitFor([&] { return a.closed(); }, kLong));
}

TEST_F(RemoteSharing, TheSocketsModeSaysWhoMayConnect) {
  struct Case {
    const char* mode;
    unsigned expected;
    bool ownerConnects;
  } cases[] = {
      {"0600", 0600, true},
      {"0666", 0666, true},
      {"660", 0660, true},
      // Connecting needs write permission, which the owner too lacks here; root has it anyway.
      {"0440", 0440, ::geteuid() == 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    RemoteUnderTest remote({"--socket", socketPath(), "--socket-mode", c.mode});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    LocalPeer peer;
    EXPECT_EQ(peer.open(socketPath()), c.ownerConnects);
    if (c.ownerConnects) {
      EXPECT_TRUE(waitFor([&] { return peer.has("state"); }, kLong));
    }
  }
  for (const char* bad : {"0999", "01000", "rw", ""}) {
    QByteArray said;
    EXPECT_TRUE(refusesToStart({"--socket", socketPath(), "--socket-mode", bad}, &said)) << bad;
    EXPECT_TRUE(said.contains("--socket-mode")) << said.toStdString();
  }
}

// A socket left by a remote that did not end in order is taken over; one that another
// program serves, or a file that is no socket, is not.
TEST_F(RemoteSharing, AStaleSocketIsReplacedButALiveOneOrAFileIsNot) {
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // the file stays, and no one listens on it
  }
  RemoteUnderTest first({"--socket", socketPath()});
  LocalPeer peer;
  ASSERT_TRUE(peer.open(socketPath()));
  EXPECT_TRUE(waitFor([&] { return peer.has("state"); }, kLong));

  const auto refusal = [&](const QString& path) -> std::string {
    try {
      RemoteUnderTest second({"--socket", path});
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "served";
  };
  EXPECT_NE(refusal(socketPath()).find("another program serves"), std::string::npos);
  EXPECT_TRUE(peer.socket.state() == QLocalSocket::ConnectedState);
  const QString plain = writeFile(dir, "plain", "not a socket");
  EXPECT_NE(refusal(plain).find("is not a socket"), std::string::npos);
  EXPECT_TRUE(QFile::exists(plain));
}

// A running remote's local socket is offered among the devices, as a shared receiver; a
// socket file that nobody serves (left by a remote that ended) is not.
TEST_F(RemoteSharing, ARunningRemotesSocketIsOfferedAsASharedDevice) {
  ASSERT_TRUE(QDir(dir.path()).mkpath("root/run/corvane"));
  ASSERT_TRUE(QDir(dir.path()).mkpath("runtime/corvane"));
  const QString live = dir.filePath("root/run/corvane/remote.sock");
  const QString left = dir.filePath("runtime/corvane/remote.sock");
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(left);
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("CORVANE_TESTING_DEVICE_ROOT", QFile::encodeName(dir.filePath("root")));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath("runtime")));
  QList<corvane::DeviceInfo> served, after;
  {
    RemoteUnderTest remote({"--socket", live});
    served = corvane::Receiver::availableDevices();
  }
  after = corvane::Receiver::availableDevices();
  qunsetenv("CORVANE_TESTING_DEVICE_ROOT");
  runtime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", runtime);

  ASSERT_EQ(served.size(), 1);
  EXPECT_TRUE(served[0].isShared());
  EXPECT_EQ(served[0].path(), live);
  EXPECT_EQ(served[0].device(), "unix:" + live);
  EXPECT_TRUE(served[0].description().contains("shared")) << served[0].description().toStdString();
  EXPECT_TRUE(after.isEmpty());
}

// As systemd starts the remote for the first client of its socket unit: the listening socket
// is handed over as descriptor 3 with LISTEN_FDS and LISTEN_PID, and that first client is
// served. The socket stays systemd's: it outlives the remote.
TEST_F(RemoteSharing, ASocketHandedOverBySystemdServesItsFirstClient) {
  const QString activate = QStandardPaths::findExecutable("systemd-socket-activate");
  if (activate.isEmpty()) GTEST_SKIP() << "no systemd-socket-activate";
  QProcess sim;
  const QString link = dir.filePath("receiver");
  startSimulator(sim, link);

  QStringList args{"-l", socketPath()};
  // It hands on only a few variables of its own; the sanitizers' and the tests' go too.
  for (const QString& name : QProcessEnvironment::systemEnvironment().keys()) args << "-E" << name;
  args << CORVANE_REMOTE_PROGRAM_FOR_TESTS << "--device" << link;
  QProcess remote;
  remote.start(activate, args);
  ASSERT_TRUE(remote.waitForStarted());
  ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socketPath()); }, kLong))
      << remote.readAllStandardError().toStdString();

  LocalPeer peer;
  ASSERT_TRUE(peer.open(socketPath()));
  ASSERT_TRUE(waitFor([&] { return peer.has("state"); }, kLong))
      << remote.readAllStandardError().toStdString();
  EXPECT_TRUE(peer.messages()[0].contains("hello"));
  peer.send("GetRadioIDXM\nwait respRadioID 30000");
  EXPECT_TRUE(waitFor([&] { return peer.has("event", "respRadioID"); }, kLong));
  QByteArray out;
  waitFor([&] { return (out += remote.readAllStandardOutput()).contains('\n'); }, kLong);
  EXPECT_TRUE(out.contains("on the socket systemd handed over")) << out.toStdString();
  EXPECT_FALSE(out.contains("http://")) << "a handed-over socket alone serves no network";

  remote.terminate();
  ASSERT_TRUE(waitFor([&] { return remote.state() == QProcess::NotRunning; }, kLong));
  EXPECT_EQ(remote.exitCode(), 0) << remote.readAllStandardError().toStdString();
  EXPECT_TRUE(QFileInfo::exists(socketPath()));
  sim.terminate();
  sim.waitForFinished();
}

}  // namespace
}  // namespace corvane::remote::testing
