// SPDX-License-Identifier: MIT
#pragma once
// The songs heard, newest first, with a search over artist, title and channel, and a copy of
// what is shown (or selected) to the clipboard as lines of text; what is shown exported as
// CSV, the whole history cleared, and the channel of a song tuned.

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace corvane::radio {

class History;

class HistoryView : public QDialog {
  Q_OBJECT
 public:
  HistoryView(History* history, QWidget* parent = nullptr);

  void refresh();
  // "time  channel  artist – title", one song a line.
  QString copyText() const;
  // Writes the songs shown as CSV; false, with the reason, when the file cannot be written.
  bool exportTo(const QString& path, QString* why = nullptr) const;
  // Forgets every song, once the listener has said so.
  void clearAsked();
  // The channel of the song selected, or -1.
  int selectedChannel() const;

 signals:
  void tuneRequested(int channel);

 private:
  History* history_;
  QLineEdit* search_;
  QTreeWidget* list_;
  QPushButton* tune_;
};

}  // namespace corvane::radio
