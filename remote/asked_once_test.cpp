// SPDX-License-Identifier: MIT
// Three programs on one corvane-remote's local socket, started together: the radio's window,
// corvane-mqtt with a real mosquitto, and a Receiver of the test's own. The simulator logs
// every command it receives, so the test counts what the line carries: one walk of the line-up
// between them all, and the signal asked for once at the most eager client's pace.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

#include "mqtt/mqtt_testing.h"
#include "qt/receiver.h"
#include "remote/remote_testing.h"
#include "tests/support/qt_app.h"

namespace corvane::remote::testing {
namespace {

constexpr auto kLong = 60s;  // starts and walks on a loaded machine

// The channels of the simulator's line-up.
int lineupChannels() {
  QFile f(CORVANE_SIM_LINEUP);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  int channels = 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("channel ")) ++channels;
  return channels;
}

// The simulator, its log of what it receives counted as it comes.
class LoggingSimulator {
 public:
  explicit LoggingSimulator(const QString& link) {
    process_.setProgram(CORVANE_SIM_PROGRAM);
    process_.setArguments(
        {"--pace", "fast", "--lineup", CORVANE_SIM_LINEUP, "--link", link, "--log"});
    process_.setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(&process_, &QProcess::readyReadStandardError, [this] {
      log_ += process_.readAllStandardError();
      qsizetype end;
      while ((end = log_.indexOf('\n')) >= 0) {
        const QByteArray line = log_.left(end);
        log_.remove(0, end + 1);
        // Each command as framed: header, length, payload, trailer.
        if (line.contains("rx 5A A5 00 04 25 09 ")) ++walkSteps;
        if (line.contains("rx 5A A5 00 01 43 ED ED")) ++signalAsks;
      }
    });
    process_.start();
    if (!process_.waitForStarted() || !waitFor([&] { return QFileInfo::exists(link); }, kLong))
      throw std::runtime_error("corvane-sim made no link");
  }
  ~LoggingSimulator() {
    process_.terminate();
    process_.waitForFinished();
  }
  int walkSteps = 0;   // "the channel after N": the steps of line-up walks
  int signalAsks = 0;  // signal reports asked for

 private:
  QProcess process_;
  QByteArray log_;
};

// A line of the radio's widget map: what the widget of that name shows, or null.
QString shownBy(const QString& mapFile, const QString& name) {
  QFile f(mapFile);
  if (!f.open(QIODevice::ReadOnly)) return {};
  for (const QString& line : QString::fromUtf8(f.readAll()).split('\n'))
    if (line.startsWith(name + ' ')) return line.section(QStringLiteral(" | "), 1);
  return {};
}

TEST(AskedOnce, ThreeProgramsOnOneRemoteMakeOneLineupWalkAndOneSignalPace) {
  corvane::testing::ensureQtApp();
  QTemporaryDir dir;
  const QString link = dir.filePath("receiver"), socket = dir.filePath("remote.sock");
  const int channels = lineupChannels();
  ASSERT_GT(channels, 1);
  LoggingSimulator sim(link);
  RemoteUnderTest remote({"--socket", socket}, {}, link);
  mqtt::testing::Broker broker;
  mqtt::testing::Subscriber discovery(broker, {"homeassistant/select/#"});

  // All three at once: the radio's window (which powers the receiver up), corvane-mqtt, and a
  // Receiver that wants the signal more often than the radio does.
  QProcess radio;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  for (const char* place : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    env.insert(place, dir.filePath(place));
  const QString map = dir.filePath("radio.map");
  env.insert("CORVANE_RADIO_WIDGET_MAP", map);
  radio.setProcessEnvironment(env);
  radio.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  radio.setStandardOutputFile(QProcess::nullDevice());
  radio.start(CORVANE_RADIO_PROGRAM, {"--power-on", "unix:" + socket});
  mqtt::testing::BridgeUnderTest bridge(broker, {}, "unix:" + socket);
  Receiver receiver;
  receiver.setDevice("unix:" + socket);
  receiver.watchSignalQuality(2s);
  QSignalSpy reports(&receiver, &Receiver::signalQualityReceived);
  receiver.open();
  ASSERT_TRUE(radio.waitForStarted());

  // Each has the whole line-up: the radio's list, the select of Home Assistant, the Receiver's.
  ASSERT_TRUE(waitFor([&] { return receiver.isPowered(); }, kLong));
  QFuture<QList<ChannelInfo>> lineup = receiver.lineup();
  ASSERT_TRUE(waitFor([&] { return lineup.isFinished(); }, kLong));
  const QList<ChannelInfo> found = lineup.result();
  EXPECT_EQ(found.size(), channels);
  const auto country =
      std::find_if(found.begin(), found.end(), [](const ChannelInfo& c) { return c.channel == 8; });
  EXPECT_TRUE(country != found.end() && country->name == QStringLiteral("Backroad Country"));
  const QString all = QStringLiteral("%1 channels").arg(channels);
  EXPECT_TRUE(waitFor([&] { return shownBy(map, "listStatus") == all; }, kLong))
      << shownBy(map, "listStatus").toStdString();
  EXPECT_TRUE(discovery.waitFor(
      "homeassistant/select/corvane_cv4r7q2m/channel/config",
      [&](const QByteArray& p) {
        return mqtt::testing::jsonOf(p).value("options").toArray().size() == channels;
      },
      kLong))
      << bridge.errors().constData();

  // One walk: a step for each channel and the one that comes back round to the first.
  EXPECT_EQ(sim.walkSteps, channels + 1);

  // The signal: once every 2 s, the Receiver's pace, for all three; each report reaches it.
  const int asked = sim.signalAsks, heard = static_cast<int>(reports.size());
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(waitFor([&] { return reports.size() >= heard + 6; }, kLong));
  const qint64 elapsed = clock.elapsed();
  ASSERT_TRUE(waitFor([&] { return sim.signalAsks - asked >= 6; }, kLong));
  // Timers that run late ask less often, never more: a pace of 2 s asks at most once for every
  // 2 s gone by, and one more for the ask that was due as the clock started.
  EXPECT_LE(sim.signalAsks - asked, elapsed / 2000 + 2) << elapsed << " ms";

  radio.terminate();
  EXPECT_TRUE(corvane::testing::waitForExit(radio, kLong));
}

}  // namespace
}  // namespace corvane::remote::testing
