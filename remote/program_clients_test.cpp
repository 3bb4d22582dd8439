// SPDX-License-Identifier: MIT
// The programs as clients of a real corvane-remote: corvane-shell, corvane-mqtt and
// corvane-radio --headless started with --token-file reach it; a wrong token ends them with a
// clear error after one try, and one that was admitted and is refused later tries again
// further and further apart, saying so once.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QTcpServer>

#include "remote/remote_testing.h"
#include "tests/support/qt_app.h"

namespace corvane::remote::testing {
namespace {

constexpr auto kLong = 60s;
const QByteArray kToken = "a token long enough to pass";
const QByteArray kOtherToken = "another token, long enough too";

enum class Program { Shell, Mqtt, Radio };

struct ProgramRun {
  const char* name;
  Program program;
};
const ProgramRun kPrograms[] = {
    {"corvane-shell", Program::Shell},
    {"corvane-mqtt", Program::Mqtt},
    {"corvane-radio --headless", Program::Radio},
};

// Starts the program on `device` with `tokenFile` (given as --token-file, or else through the
// environment); the shell runs one call and ends.
void start(QProcess& p, Program program, const QString& device, const QString& tokenFile,
           bool fromEnvironment = false) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("CORVANE_TOKEN_FILE");
  if (fromEnvironment) env.insert("CORVANE_TOKEN_FILE", tokenFile);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  const QStringList token =
      fromEnvironment ? QStringList() : QStringList{"--token-file", tokenFile};
  switch (program) {
    case Program::Shell:
      p.start(CORVANE_SHELL_PROGRAM_FOR_TESTS, QStringList{"--device", device} + token);
      p.write("getCurrentRadioID\n");
      p.closeWriteChannel();
      break;
    case Program::Mqtt:
      // No broker: the bridge keeps trying it, which is not what this looks at.
      p.start(CORVANE_MQTT_PROGRAM_FOR_TESTS,
              QStringList{"--device", device, "--broker", "127.0.0.1:1"} + token);
      break;
    case Program::Radio:
      p.start(CORVANE_RADIO_PROGRAM_FOR_TESTS,
              QStringList{"--headless", "300"} + token + QStringList{device});
      break;
  }
}

// What shows that the program reached the remote's receiver.
const char* reachedWord(Program program) {
  switch (program) {
    case Program::Shell:
      return R"({"call":"getCurrentRadioID","result")";
    case Program::Mqtt:
      return " on 127.0.0.1:1 under ";
    case Program::Radio:
      return "connection: open\n";
  }
  return "";
}

struct Said {
  QByteArray out, err;
  QByteArray all() const { return out + err; }
};

Said read(QProcess& p, Said& s) {
  s.out += p.readAllStandardOutput();
  s.err += p.readAllStandardError();
  return s;
}

bool ended(QProcess& p) {
  return p.state() == QProcess::NotRunning;
}

void stop(QProcess& p) {
  if (ended(p)) return;
  p.terminate();
  if (!waitFor([&] { return ended(p); }, 30s)) p.kill();
  p.waitForFinished();
}

int refusalsIn(const QByteArray& log) {
  return static_cast<int>(log.count("wrong token"));
}

struct ProgramClients : ::testing::Test {
  ProgramClients() { corvane::testing::ensureQtApp(); }
  QTemporaryDir dir;
};

// Started with the token's file, each program reaches the remote; with another token it ends
// with the remote's own words after one try; with a file open to others it does not try.
TEST_F(ProgramClients, TheTokenFileIsUsedAndAWrongOneEndsThemAfterOneTry) {
  RemoteUnderTest remote({"--token-file", writeFile(dir, "token", kToken)});
  const QString device = QString("ws://127.0.0.1:%1").arg(remote.port());
  const QString right = dir.filePath("token");
  const QString wrong = writeFile(dir, "wrong", kOtherToken);
  const QString open = writeFile(dir, "open", kToken,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ReadGroup | QFileDevice::ReadOther);
  for (const ProgramRun& run : kPrograms) {
    SCOPED_TRACE(run.name);
    for (const bool fromEnvironment : {false, true}) {
      SCOPED_TRACE(fromEnvironment ? "the right token in CORVANE_TOKEN_FILE"
                                   : "the right token in --token-file");
      QProcess p;
      Said said;
      start(p, run.program, device, right, fromEnvironment);
      EXPECT_TRUE(
          waitFor([&] { return read(p, said).out.contains(reachedWord(run.program)); }, kLong))
          << said.all().toStdString();
      stop(p);
      EXPECT_FALSE(read(p, said).all().contains(kToken));
    }
    {
      SCOPED_TRACE("a wrong token");
      const int before = refusalsIn(remote.errors());
      QProcess p;
      Said said;
      start(p, run.program, device, wrong);
      ASSERT_TRUE(waitFor([&] { return ended(p); }, kLong)) << read(p, said).all().toStdString();
      read(p, said);
      EXPECT_EQ(p.exitCode(), 1) << said.all().toStdString();
      EXPECT_TRUE(said.all().contains("wrong token")) << said.all().toStdString();
      EXPECT_FALSE(said.all().contains(kOtherToken.left(12)));
      // It has ended: no later try can come.
      EXPECT_EQ(refusalsIn(remote.errors()) - before, 1) << remote.errors().toStdString();
    }
    {
      SCOPED_TRACE("a token file open to others");
      const int before = refusalsIn(remote.errors());
      QProcess p;
      Said said;
      start(p, run.program, device, open);
      ASSERT_TRUE(waitFor([&] { return ended(p); }, kLong));
      read(p, said);
      EXPECT_EQ(p.exitCode(), 2) << said.all().toStdString();
      EXPECT_TRUE(said.all().contains("--token-file")) << said.all().toStdString();
      EXPECT_TRUE(said.all().contains("open to others")) << said.all().toStdString();
      EXPECT_EQ(refusalsIn(remote.errors()), before);
    }
  }
}

// corvane-shell --device runs a whole script on the remote's receiver: every line in order, the
// remote's line numbers the script's own, more lines than the remote takes in a second never cut
// off, and the remote's objects printed as they come.
TEST_F(ProgramClients, TheShellRunsAScriptOnTheRemotesReceiver) {
  const QString socket = dir.filePath("remote.sock");
  RemoteUnderTest remote({"--socket", socket});
  QByteArray script = "PowerUpXM\nwait respPoweredOn 30000\n# a comment\n\n";
  for (int i = 0; i < 30; ++i) script += "getCurrentRadioID\n";
  script += "ChangeChannelXM \"x\n";  // line 35
  QProcess p;
  p.start(CORVANE_SHELL_PROGRAM_FOR_TESTS, {"--device", "unix:" + socket});
  p.write(script);
  p.closeWriteChannel();
  Said said;
  ASSERT_TRUE(waitFor([&] { return ended(p); }, kLong)) << read(p, said).all().toStdString();
  read(p, said);
  EXPECT_EQ(p.exitCode(), 0) << said.all().toStdString();
  const QList<QByteArray> lines = said.out.trimmed().split('\n');
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.first().startsWith(R"({"hello":{"protocol":1)")) << said.out.toStdString();
  EXPECT_EQ(said.out.count(R"({"call":"getCurrentRadioID","result")"), 30)
      << said.out.toStdString();
  EXPECT_TRUE(said.out.contains(R"({"error":{"line":35,"code":"statement")"))
      << said.out.toStdString();
  EXPECT_FALSE(said.out.contains("statements per second")) << said.out.toStdString();
}

// What keeps the shell from a remote's receiver is said in words, with no try or one.
TEST_F(ProgramClients, TheShellSaysWhyItCannotUseARemote) {
  struct Case {
    const char* what;
    QStringList args;
    int status;
    const char* words;
  } cases[] = {
      {"nothing on the socket",
       {"--device", "unix:" + dir.filePath("none.sock")},
       1,
       R"({"error":{"number":8010,"description":"cannot reach the remote at unix:)"},
      {"nothing on the port",
       {"--device", "ws://127.0.0.1:1"},
       1,
       R"({"error":{"number":8010,"description":"cannot reach the remote at ws://127.0.0.1:1)"},
      {"a serial path", {"--device", "/dev/ttyUSB0"}, 2, "opened with --port N"},
      {"a port besides", {"--device", "ws://127.0.0.1:1", "--port", "1"}, 2, "--port"},
      {"a token without a remote", {"--token-file", dir.filePath("t")}, 2, "with --device"},
      {"an authority for ws://",
       {"--device", "ws://127.0.0.1:1", "--tls-ca", "/etc/hostname"},
       2,
       "for a wss:// --device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QProcess p;
    p.start(CORVANE_SHELL_PROGRAM_FOR_TESTS, c.args);
    p.closeWriteChannel();
    Said said;
    ASSERT_TRUE(waitFor([&] { return ended(p); }, kLong));
    read(p, said);
    EXPECT_EQ(p.exitCode(), c.status) << said.all().toStdString();
    EXPECT_TRUE(said.out.contains(c.words)) << said.all().toStdString();
  }

  SCOPED_TRACE("a remote of another version");
  QLocalServer other;
  ASSERT_TRUE(other.listen(dir.filePath("other.sock")));
  QObject::connect(&other, &QLocalServer::newConnection, [&] {
    other.nextPendingConnection()->write(
        R"({"hello":{"protocol":2,"allows":{"lifecycle":false,"raw":false}}})"
        "\n");
  });
  QProcess p;
  p.start(CORVANE_SHELL_PROGRAM_FOR_TESTS, {"--device", "unix:" + dir.filePath("other.sock")});
  p.write("getCurrentRadioID\n");
  Said said;
  ASSERT_TRUE(waitFor([&] { return ended(p); }, kLong)) << read(p, said).all().toStdString();
  read(p, said);
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(said.out.contains(R"({"error":{"line":0,"code":"version")"))
      << said.out.toStdString();
  EXPECT_TRUE(said.out.contains("the remote version 2")) << said.out.toStdString();
}

// A free port of loopback, for a remote that must come back where it was.
quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  return probe.serverPort();
}

// The daemons that stay: admitted once, then the remote comes back with another token. Each
// tries again further and further apart and says the refusal once, not at every try.
TEST_F(ProgramClients, ARefusalAfterAdmissionIsToldOnceAndTriedAgainWithBackOff) {
  const quint16 port = freePort();
  ASSERT_NE(port, 0);
  const QString listen = QString("127.0.0.1:%1").arg(port);
  const QString device = QString("ws://127.0.0.1:%1").arg(port);
  const QString token = writeFile(dir, "token", kToken);
  const QString other = writeFile(dir, "other", kOtherToken);
  for (const ProgramRun& run : kPrograms) {
    if (run.program == Program::Shell) continue;  // it ends when it is done, trying nothing
    SCOPED_TRACE(run.name);
    auto first =
        std::make_unique<RemoteUnderTest>(QStringList{"--token-file", token, "--listen", listen});
    const QString receiver = first->device();
    QProcess p;
    Said said;
    start(p, run.program, device, token);
    ASSERT_TRUE(
        waitFor([&] { return read(p, said).out.contains(reachedWord(run.program)); }, kLong))
        << said.all().toStdString() << first->errors().toStdString();

    // Its simulator stays for the remote that comes back on the same receiver.
    RemoteUnderTest& away = *first;
    ASSERT_EQ(away.stop(), 0);
    RemoteUnderTest again({"--token-file", other, "--listen", listen}, {}, receiver);
    std::vector<qint64> tries;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitFor(
        [&] {
          const int seen = refusalsIn(again.errors());
          while (static_cast<int>(tries.size()) < seen) tries.push_back(clock.elapsed());
          read(p, said);
          return tries.size() >= 3;
        },
        kLong))
        << again.errors().toStdString() << said.all().toStdString();
    // 1 s, then 2, then 4: the remote is not stormed.
    EXPECT_GE(tries[2] - tries[0], 2500);
    EXPECT_GE(tries[2] - tries[1] + 200, tries[1] - tries[0]);
    EXPECT_FALSE(ended(p)) << said.all().toStdString();
    EXPECT_EQ(said.all().count("wrong token"), 1) << said.all().toStdString();
    stop(p);
  }
}

}  // namespace
}  // namespace corvane::remote::testing
