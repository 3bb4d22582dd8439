// SPDX-License-Identifier: MIT
#pragma once
// A new song said by the screen reader while the listener is in the radio's window: a label
// in the status bar shows the song once its labels have settled, and while the window has the
// focus its accessible name becomes the song too (the widget tells the bridge of a new name),
// with a value change for the bridge to say, as in a live region; from Qt 6.8 an announcement
// as well. Outside the window the name stays the song said last: the desktop's notifications
// speak for the radio there.

#include <QObject>
#include <QString>

class QLabel;
class QWidget;

namespace corvane::radio {

class SongAnnouncer : public QObject {
  Q_OBJECT
 public:
  // The label is placed by the caller; window is whose focus counts.
  explicit SongAnnouncer(QWidget* window);

  QLabel* label() const { return label_; }
  // The song playing now; said when the window has the focus and the song is new.
  void songSettled(const QString& channel, const QString& song);
  // Nothing plays: the label goes quiet.
  void clear();

 private:
  QWidget* window_;
  QLabel* label_;
  QString said_;
};

}  // namespace corvane::radio
