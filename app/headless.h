// SPDX-License-Identifier: MIT
#pragma once
// The radio without a window, for scripts: it connects, powers up, tunes and prints what a
// window would show, one "field: value" line per change, then ends after a set time.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "app/song_clock.h"

namespace corvane {
class Receiver;
}

namespace corvane::radio {

class HeadlessRadio : public QObject {
  Q_OBJECT
 public:
  // channel < 0: stay on the channel the receiver comes up with.
  HeadlessRadio(const QString& device, int channel, QObject* parent = nullptr);
  ~HeadlessRadio() override;
  // For a corvane-remote's receiver: its token's file and, for wss://, authorities to trust.
  // Empty leaves the Receiver's own default.
  void setRemoteFiles(const QString& tokenFile, const QString& caFile);
  void start();

 signals:
  // Opening the device failed: nothing more will happen.
  void failed();

 private:
  void print(const char* field, const QString& value);
  void printProgress();

  Receiver* radio_;
  QString device_;
  int channel_;
  SongClock clock_;
  QElapsedTimer steady_;
  QTimer progressTimer_;
  QString lastProgress_;
};

}  // namespace corvane::radio
