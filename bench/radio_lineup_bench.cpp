// SPDX-License-Identifier: MIT
// Corvane Radio's line-up with 150 channels, two figures (bench/README.md):
//   start   time from creating the window to a list of every channel, from the line-up kept
//           by the run before (no receiver needed);
//   refresh time of a full walk of the line-up against the simulator at the real line rate,
//           beside the link's own limit: the bytes of the replies the walk needs at 960 B/s.
//
//   bench_radio_lineup [REPEATS]   (default 3)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/lineup.h"
#include "app/radio_window.h"
#include "qt/receiver.h"

using namespace corvane;

namespace {

constexpr int kChannels = 150;
constexpr double kLineBytesPerSecond = 960;  // 9600 baud, 10 bits a byte

bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  return done();
}

QString writeLineup(const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("lineup150.txt"));
  QFile file(path);
  file.open(QIODevice::WriteOnly | QIODevice::Text);
  for (int i = 0; i < kChannels; ++i) {
    file.write(QStringLiteral("channel %1 | Channel %1 Name | Genre %2\n")
                   .arg(i + 1)
                   .arg(i % 12)
                   .toUtf8());
    file.write(QStringLiteral("song Artist Number %1 | A Song Title %1 | 200\n").arg(i).toUtf8());
  }
  return path;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  QTemporaryDir home;
  for (const char* place : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    qputenv(place, home.filePath(QString::fromLatin1(place)).toUtf8());
  const QString lineupFile = writeLineup(home);

  // The simulator at the real line rate, logging every frame it sends.
  const QString link = home.filePath(QStringLiteral("receiver"));
  QProcess sim;
  sim.setProcessChannelMode(QProcess::SeparateChannels);
  sim.setStandardErrorFile(home.filePath(QStringLiteral("sim.log")));
  sim.start(QStringLiteral(CORVANE_SIM_PROGRAM),
            {QStringLiteral("--pace"), QStringLiteral("real"), QStringLiteral("--log"),
             QStringLiteral("--lineup"), lineupFile, QStringLiteral("--link"), link});
  if (!spinUntil([&] { return QFileInfo::exists(link); }, 5000)) {
    std::fprintf(stderr, "bench_radio_lineup: the simulator did not start\n");
    return 1;
  }
  Receiver radio;
  radio.setDevice(link);
  bool ready = false;
  radio.open().then([&] { radio.powerUp().then([&](const PowerUpReply&) { ready = true; }); });
  if (!spinUntil([&] { return ready; }, 10'000)) return 1;

  std::vector<double> refresh, ratio;
  radio::Lineup lineup;
  for (int r = 0; r < repeats; ++r) {
    QFile log(home.filePath(QStringLiteral("sim.log")));
    log.open(QIODevice::ReadOnly);
    const qint64 logStart = log.size();
    bool finished = false;
    QObject::connect(
        &lineup, &radio::Lineup::walkFinished, &app, [&] { finished = true; },
        Qt::SingleShotConnection);
    QElapsedTimer t;
    t.start();
    lineup.walk(&radio);
    if (!spinUntil([&] { return finished; }, 120'000)) return 1;
    const double seconds = t.elapsed() / 1000.0;
    // The replies the walk needed: the channel-information frames the simulator sent.
    log.seek(logStart);
    qint64 bytes = 0;
    for (const QByteArray& line : log.readAll().split('\n')) {
      const QList<QByteArray> hex = line.simplified().split(' ');
      if (hex.size() > 6 && hex[1] == "tx" && hex[6] == "A5") bytes += hex.size() - 2;
    }
    const double limit = bytes / kLineBytesPerSecond;
    std::printf(
        "refresh %d: %d channels in %.2f s; replies %lld B, %.2f s at the line rate; "
        "%.3fx\n",
        r + 1, lineup.rowCount(), seconds, static_cast<long long>(bytes), limit, seconds / limit);
    refresh.push_back(seconds);
    ratio.push_back(seconds / limit);
  }
  lineup.save();

  std::vector<double> start;
  for (int r = 0; r < repeats; ++r) {
    QElapsedTimer t;
    t.start();
    radio::RadioWindow window;
    window.show();
    auto* list = window.findChild<QTreeView*>(QStringLiteral("channelList"));
    if (!spinUntil([&] { return list->model()->rowCount() == kChannels; }, 10'000)) return 1;
    QCoreApplication::processEvents();
    start.push_back(t.elapsed() / 1000.0);
    std::printf("start %d: %d channels listed in %.3f s\n", r + 1, list->model()->rowCount(),
                start.back());
  }
  std::printf("median: start %.3f s; refresh %.2f s, %.3fx the line's limit\n", median(start),
              median(refresh), median(ratio));
  radio.close();
  sim.terminate();
  sim.waitForFinished(5000);
  return 0;
}
