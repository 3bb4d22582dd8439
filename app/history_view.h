// SPDX-License-Identifier: MIT
#pragma once
// The songs heard, newest first, with a search over artist, title and channel, and a copy of
// what is shown (or selected) to the clipboard as lines of text.

#include <QDialog>

class QLineEdit;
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

 private:
  History* history_;
  QLineEdit* search_;
  QTreeWidget* list_;
};

}  // namespace corvane::radio
