// SPDX-License-Identifier: MIT
#pragma once
// What the radio's tests share: the application, an event loop that waits for a condition,
// and the real simulator on a pseudo-terminal.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include "app/radio_window.h"
#include "qt/receiver.h"

namespace corvane::radio {

inline QApplication& app() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "corvane_radio_tests";
  static char* argv[] = {name, nullptr};
  // Nothing a test runs reads or writes the user's own files.
  static QTemporaryDir home;
  for (const char* place : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    if (!qEnvironmentVariableIsSet(place))
      qputenv(place, home.filePath(QString::fromLatin1(place)).toUtf8());
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

// A loaded machine may take its time: 30 s unless a test says otherwise.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 30'000) {
  app();
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return done();
}

// The real simulator on a pseudo-terminal, reached through a link in a scratch folder.
class Simulator {
 public:
  explicit Simulator(const QStringList& extra = {}) {
    link_ = dir_.filePath(QStringLiteral("receiver"));
    process_.start(
        QStringLiteral(CORVANE_SIM_PROGRAM),
        QStringList{QStringLiteral("--pace"), QStringLiteral("fast"), QStringLiteral("--lineup"),
                    QStringLiteral(CORVANE_SIM_LINEUP), QStringLiteral("--link"), link_} +
            extra);
    spinUntil([this] { return QFileInfo::exists(link_); });
  }
  ~Simulator() {
    process_.terminate();
    process_.waitForFinished(5000);
  }
  QString link() const { return link_; }

 private:
  QTemporaryDir dir_;
  QString link_;
  QProcess process_;
};

// The songs of each channel in the simulator's line-up, "channel|artist|title".
inline QStringList lineupSongs() {
  QFile file(QStringLiteral(CORVANE_SIM_LINEUP));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QStringList songs;
  QString channel;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    const QStringList fields = line.split(QLatin1Char('|'));
    if (line.startsWith(QStringLiteral("channel ")))
      channel = fields[0].mid(8).trimmed();
    else if (line.startsWith(QStringLiteral("song ")) && fields.size() >= 2)
      songs.push_back(channel + QLatin1Char('|') + fields[0].mid(5).trimmed() + QLatin1Char('|') +
                      fields[1].trimmed());
  }
  return songs;
}

// Connects the window to a device, powers the receiver on and tunes a channel.
inline bool playOn(RadioWindow& window, const QString& device, int channel) {
  window.connectTo(device);
  window.powerOn();
  auto* radio = window.findChild<Receiver*>();
  if (!radio || !spinUntil([&] { return radio->isPowered(); })) return false;
  window.tune(channel);
  return spinUntil([&] { return radio->channel() == channel; });
}

}  // namespace corvane::radio
