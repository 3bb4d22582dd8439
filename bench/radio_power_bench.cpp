// SPDX-License-Identifier: MIT
// Corvane Radio's wake-ups while it plays (bench/README.md): the voluntary context switches of
// each of its threads, from /proc, over a span of seconds, with the window shown but not
// focused and then hidden (as in the tray), against the simulator on a pseudo-terminal at the
// real line rate.
//
//   bench_radio_power [SECONDS]   (default 60 for each state)
//
// The platform is QT_QPA_PLATFORM's (offscreen unless it is set; xcb on a display such as Xvfb's).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/lineup.h"
#include "app/radio_window.h"
#include "qt/receiver.h"

using namespace corvane;

namespace {

constexpr int kChannel = 8;  // one of the simulator's line-up

bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return done();
}

void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Thread {
  QString name;
  qint64 switches = 0;
};

// Each thread of this process: its name and its voluntary context switches so far.
QMap<QString, Thread> threads() {
  QMap<QString, Thread> out;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile status(tasks.filePath(tid + QStringLiteral("/status")));
    if (!status.open(QIODevice::ReadOnly)) continue;
    Thread t;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("Name:")) t.name = QString::fromUtf8(line.mid(5).trimmed());
      if (line.startsWith("voluntary_ctxt_switches:"))
        t.switches = line.mid(24).trimmed().toLongLong();
    }
    out.insert(tid, t);
  }
  return out;
}

// The widgets painted meanwhile, by class and name: what the main thread's wake-ups drew.
class PaintCounter : public QObject {
 public:
  QMap<QString, int> painted;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      ++painted[QString::fromLatin1(watched->metaObject()->className()) + QLatin1Char(' ') +
                watched->objectName()];
    return false;
  }
};

// Wake-ups per second of each thread over `seconds`, and of all of them.
void measure(const char* state, int seconds) {
  PaintCounter paints;
  qApp->installEventFilter(&paints);
  const QMap<QString, Thread> before = threads();
  QElapsedTimer wall;
  wall.start();
  runFor(seconds * 1000);
  const double elapsed = wall.elapsed() / 1000.0;
  const QMap<QString, Thread> after = threads();
  const QString self = QString::number(QCoreApplication::applicationPid());
  std::printf("%s, %.1f s:\n", state, elapsed);
  qint64 total = 0;
  for (auto it = after.begin(); it != after.end(); ++it) {
    const qint64 woke = it->switches - before.value(it.key()).switches;
    total += woke;
    std::printf("  %-24s %7.2f /s%s\n", qPrintable(it->name), woke / elapsed,
                it.key() == self ? "  (main)" : "");
  }
  std::printf("  %-24s %7.2f /s\n", "all threads", total / elapsed);
  qApp->removeEventFilter(&paints);
  for (auto it = paints.painted.begin(); it != paints.painted.end(); ++it)
    std::printf("  painted %-40s %7.2f /s\n", qPrintable(it.key()), it.value() / elapsed);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  for (const char* place : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    qputenv(place, home.filePath(QString::fromLatin1(place)).toUtf8());
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

  const QString link = home.filePath(QStringLiteral("receiver"));
  QProcess sim;
  sim.setStandardErrorFile(home.filePath(QStringLiteral("sim.log")));
  sim.start(QStringLiteral(CORVANE_SIM_PROGRAM),
            {QStringLiteral("--pace"), QStringLiteral("real"), QStringLiteral("--lineup"),
             QStringLiteral(CORVANE_SIM_LINEUP), QStringLiteral("--link"), link});
  if (!spinUntil([&] { return QFileInfo::exists(link); }, 30'000)) {
    std::fprintf(stderr, "bench_radio_power: the simulator did not start\n");
    return 1;
  }

  {
    radio::RadioWindow window;
    window.show();
    // Another window has the focus, as when the listener works in something else.
    QWidget elsewhere;
    elsewhere.resize(200, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    // The first walk of the line-up is a burst of its own; what is measured is listening.
    bool walked = false;
    if (auto* lineup = window.findChild<radio::Lineup*>())
      QObject::connect(lineup, &radio::Lineup::walkFinished, [&] { walked = true; });
    window.connectTo(link);
    window.powerOn();
    auto* receiver = window.findChild<Receiver*>();
    if (!receiver || !spinUntil([&] { return receiver->isPowered(); }, 30'000)) {
      std::fprintf(stderr, "bench_radio_power: the receiver did not power on\n");
      return 1;
    }
    window.tune(kChannel);
    if (!spinUntil([&] { return receiver->channel() == kChannel; }, 30'000)) {
      std::fprintf(stderr, "bench_radio_power: the receiver did not tune\n");
      return 1;
    }
    spinUntil([&] { return walked; }, 120'000);
    runFor(3000);
    if (window.isActiveWindow()) std::printf("(the radio's window has the focus)\n");

    measure("playing, window shown, not focused", seconds);
    window.hide();
    runFor(1000);
    measure("playing, window hidden", seconds);
    if (receiver->channel() != kChannel || !receiver->isPowered()) {
      std::fprintf(stderr, "bench_radio_power: the receiver stopped playing\n");
      return 1;
    }
  }
  sim.terminate();
  sim.waitForFinished(5000);
  return 0;
}
