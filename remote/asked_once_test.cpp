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

  // A client that comes later is told the line-up after its state, and nothing is walked again.
  LocalPeer late;
  ASSERT_TRUE(late.open(socket));
  ASSERT_TRUE(waitFor([&] { return late.has("lineup"); }, kLong));
  const std::vector<Json>& told = late.messages();
  const auto state =
      std::find_if(told.begin(), told.end(), [](const Json& m) { return m.contains("state"); });
  ASSERT_NE(state, told.end());
  ASSERT_NE(state + 1, told.end());
  EXPECT_TRUE((state + 1)->contains("lineup"));
  EXPECT_EQ(late.first("lineup")["lineup"]["channels"].size(), size_t(channels));
  EXPECT_EQ(sim.walkSteps, channels + 1);

  // The signal at the pace of the most eager client, each report reaching the Receiver: first
  // its own 2 s, then, once it wants no more, the radio's 3 s (eight reports at 2 s would be
  // more than a pace of 3 s allows).
  const auto paceHolds = [&](qint64 everyMs) {
    const int asked = sim.signalAsks, heard = static_cast<int>(reports.size());
    QElapsedTimer clock;
    clock.start();
    if (!waitFor([&] { return reports.size() >= heard + 8; }, kLong)) return false;
    const qint64 elapsed = clock.elapsed();
    if (!waitFor([&] { return sim.signalAsks - asked >= 8; }, kLong)) return false;
    // Timers that run late ask less often, never more: one ask for every `everyMs` gone by (less
    // the 5 % early a coarse timer may fire), and one more for the ask due as the clock started.
    const bool holds = sim.signalAsks - asked <= elapsed * 20 / (everyMs * 19) + 2;
    EXPECT_TRUE(holds) << sim.signalAsks - asked << " asks in " << elapsed << " ms";
    return holds;
  };
  EXPECT_TRUE(paceHolds(2000));
  receiver.watchSignalQuality(0ms);
  EXPECT_TRUE(paceHolds(3000));

  radio.terminate();
  EXPECT_TRUE(corvane::testing::waitForExit(radio, kLong));
}

}  // namespace
}  // namespace corvane::remote::testing
