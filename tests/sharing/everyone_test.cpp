// SPDX-License-Identifier: MIT
// One receiver shared by every kind of client at once: the real simulator, one real
// corvane-remote on its local socket and its WebSocket (with a token), and beside each other
// corvane-radio --headless and corvane-mqtt (with a real mosquitto) on the local socket, a
// Python script on the WebSocket and the page in chromium. What one of them does, all see;
// the daemon killed and started again, each finds it by itself and they agree again.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <map>

#include "mqtt/mqtt_testing.h"
#include "remote/browser_testing.h"
#include "remote/remote_testing.h"
#include "tests/support/qt_app.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;
using remote::testing::Browser;
using remote::testing::RemoteUnderTest;
using remote::testing::waitFor;

constexpr auto kLong = 60s;  // for what a loaded machine does: starts, reconnections
const QByteArray kToken = "a token long enough to pass";

// A client program whose standard output says what it sees, one "key: value" or
// "key=value key=value" line at a time; the last value of each key.
class Watched {
 public:
  Watched(const QString& program, const QStringList& args,
          const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    process_.setProcessEnvironment(env);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { read(); });
    process_.start(program, args);
    if (!process_.waitForStarted())
      throw std::runtime_error("cannot start " + program.toStdString());
  }
  ~Watched() {
    process_.closeWriteChannel();
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
    process_.waitForFinished();
  }
  QString last(const QString& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? QString() : it->second;
  }
  bool running() const { return process_.state() != QProcess::NotRunning; }
  QString said() const { return output_ + QString::fromUtf8(process_.readAllStandardError()); }

 private:
  void read() {
    partial_ += QString::fromUtf8(process_.readAllStandardOutput());
    qsizetype end;
    while ((end = partial_.indexOf('\n')) >= 0) {
      const QString line = partial_.left(end);
      partial_.remove(0, end + 1);
      output_ += line + '\n';
      static const QRegularExpression pair(QStringLiteral("(\\w+)=(\\S*)"));
      const qsizetype colon = line.indexOf(QLatin1String(": "));
      if (!line.contains(QLatin1String(": ")) && line.contains('=')) {
        for (const auto& m : pair.globalMatch(line)) values_[m.captured(1)] = m.captured(2);
      } else if (colon > 0) {
        values_[line.left(colon)] = line.mid(colon + 2);
      }
    }
  }
  mutable QProcess process_;
  QString partial_, output_;
  std::map<QString, QString> values_;
};

// What the subscriber heard, for a failure's message.
QString heard(mqtt::testing::Subscriber& s) {
  QString all;
  for (const auto& m : s.messages())
    all += m.topic + ' ' + QString::fromUtf8(m.payload.left(200)) + '\n';
  return all;
}

struct Everyone : ::testing::Test {
  Everyone() { ensureQtApp(); }
};

TEST_F(Everyone, SeeOneAnothersChangesAndFindTheDaemonAgainAfterItsRestart) {
  if (!QFile::exists(remote::testing::kChromium))
    GTEST_FAIL() << remote::testing::kChromium << " is missing (scripts/setup)";
  QTemporaryDir dir;
  const QString socket = dir.filePath("remote.sock");
  const QString tokenFile = remote::testing::writeFile(dir, "token", kToken + "\n");
  const QStringList served{"--token-file", tokenFile, "--socket", socket};
  auto first = std::make_unique<RemoteUnderTest>(served);
  const quint16 port = first->port();
  const QString local = "unix:" + socket;
  const QString ws = QString("ws://127.0.0.1:%1").arg(port);

  Watched radio(CORVANE_RADIO_PROGRAM, {"--headless", "3600", local});
  mqtt::testing::Broker broker;
  mqtt::testing::BridgeUnderTest bridge(broker, {"--base-topic", "corvane/receiver"}, local);
  mqtt::testing::Subscriber mqtt(broker, {bridge.base() + "/#"});
  QProcessEnvironment pythonEnv = QProcessEnvironment::systemEnvironment();
  pythonEnv.insert("PYTHONPATH", CORVANE_PYTHON_PATH);
  pythonEnv.insert("CORVANE_TOKEN_FILE", tokenFile);
  Watched python("python3", {CORVANE_SHARED_CLIENT_SCRIPT, ws}, pythonEnv);
  Browser page;
  page.call("Page.enable");
  page.call("Page.navigate", {{"url", QString("http://127.0.0.1:%1/").arg(port)}});
  ASSERT_TRUE(page.waitUntil("!document.getElementById('token-form').hidden", kLong));
  ASSERT_TRUE(page.click("#token"));
  page.type(QString::fromLatin1(kToken));
  ASSERT_TRUE(page.click("#token-form button"));

  // Everyone is in; the radio powers the receiver up.
  ASSERT_TRUE(waitFor([&] { return radio.last("power") == "on"; }, kLong))
      << radio.said().toStdString();
  ASSERT_TRUE(mqtt.waitForPayload(bridge.topic("connection"), "open", kLong))
      << bridge.errors().toStdString() << heard(mqtt).toStdString();
  ASSERT_TRUE(waitFor([&] { return python.last("connection") == "open"; }, kLong))
      << python.said().toStdString();
  ASSERT_TRUE(page.waitUntil(
      "document.getElementById('connection').textContent.startsWith('Open · on')", kLong));

  // A channel set through MQTT: the radio, Python and the page show it.
  auto everyoneOn = [&](const QString& channel) {
    EXPECT_TRUE(waitFor([&] { return radio.last("channel") == channel; }, kLong))
        << radio.said().toStdString();
    EXPECT_TRUE(waitFor([&] { return python.last("channel") == channel; }, kLong))
        << python.said().toStdString();
    EXPECT_TRUE(page.waitUntil(
        QString("document.getElementById('now-number').textContent === '%1'").arg(channel), kLong));
    EXPECT_TRUE(mqtt.waitForPayload(bridge.topic("channel"), channel.toUtf8(), kLong));
  };
  ASSERT_TRUE(mqtt::testing::publish(broker, bridge.topic("set/channel"), {"12"}));
  everyoneOn("12");

  // A mute from the page: MQTT's state says so, and so do the others.
  auto everyoneMuted = [&](bool muted) {
    EXPECT_TRUE(mqtt.waitForPayload(bridge.topic("muted"), muted ? "ON" : "OFF", kLong));
    EXPECT_TRUE(mqtt.waitFor(
        bridge.topic("state"),
        [&](const QByteArray& p) {
          return mqtt::testing::jsonOf(p).value("muted").toBool() == muted;
        },
        kLong));
    EXPECT_TRUE(waitFor([&] { return radio.last("muted") == (muted ? "yes" : "no"); }, kLong));
    EXPECT_TRUE(waitFor([&] { return python.last("muted") == (muted ? "1" : "0"); }, kLong));
    EXPECT_TRUE(page.waitUntil(
        QString("document.getElementById('mute').getAttribute('aria-pressed') === '%1'")
            .arg(muted ? "true" : "false"),
        kLong));
  };
  ASSERT_TRUE(page.click("#mute"));
  everyoneMuted(true);

  // The daemon killed: every client sees it go and waits for it.
  const QString sim = first->device();
  ASSERT_EQ(::kill(static_cast<pid_t>(first->pid()), SIGKILL), 0);
  EXPECT_TRUE(waitFor([&] { return radio.last("connection") == "reconnecting"; }, kLong));
  EXPECT_TRUE(waitFor([&] { return python.last("connection") == "reconnecting"; }, kLong));
  EXPECT_TRUE(mqtt.waitFor(
      bridge.topic("connection"), [](const QByteArray& p) { return p != "open"; }, kLong));
  EXPECT_TRUE(page.waitUntil("document.getElementById('connection').textContent === 'Disconnected'",
                             kLong));

  // Started again on the same socket and port (its simulator is the first one's): each finds
  // it by itself, and they agree again on what the receiver does.
  RemoteUnderTest again(served + QStringList{"--listen", QString("127.0.0.1:%1").arg(port)}, {},
                        sim);
  ASSERT_EQ(again.port(), port);
  EXPECT_TRUE(waitFor([&] { return radio.last("connection") == "open"; }, kLong))
      << radio.said().toStdString();
  EXPECT_TRUE(waitFor([&] { return python.last("connection") == "open"; }, kLong))
      << python.said().toStdString();
  EXPECT_TRUE(mqtt.waitForPayload(bridge.topic("connection"), "open", kLong))
      << bridge.errors().toStdString();
  EXPECT_TRUE(page.waitUntil(
      "document.getElementById('connection').textContent.startsWith('Open · on')", kLong));
  // The page puts the receiver back as it was; everyone hears it.
  everyoneOn("12");
  everyoneMuted(true);
  // And each is a working client again, not only a listener.
  const size_t before = mqtt.messages().size();
  ASSERT_TRUE(mqtt::testing::publish(broker, bridge.topic("set/channel"), {"8"}));
  everyoneOn("8");
  EXPECT_TRUE(mqtt.waitForPayloadAfter(before, bridge.topic("channel"), "8", kLong));
  ASSERT_TRUE(page.click("#mute"));
  everyoneMuted(false);
  EXPECT_TRUE(radio.running()) << radio.said().toStdString();
  EXPECT_TRUE(python.running()) << python.said().toStdString();
  EXPECT_TRUE(bridge.isRunning()) << bridge.errors().toStdString();
}

}  // namespace
}  // namespace corvane::testing
