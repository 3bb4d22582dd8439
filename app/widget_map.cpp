// SPDX-License-Identifier: MIT
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/history.h"
#include "app/history_view.h"
#include "app/lineup.h"
#include "app/look.h"
#include "app/mpris.h"
#include "app/notifier.h"
#include "app/port_picker.h"
#include "app/preset_button.h"
#include "app/radio_window.h"
#include "app/signal_plot.h"
#include "automation/errors.h"
#include "qt/receiver.h"

namespace corvane::radio {

// For tests that drive the window from outside: where each named widget and each channel
// row lies on the screen and what it shows, refreshed while the window lives.
void RadioWindow::writeWidgetMap() {
  // QSaveFile writes to a temporary file and puts it in place only at commit, so a test reading
  // the path during a refresh finds the previous map or the new one, not half of one.
  QSaveFile file(widgetMapPath_);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return;
  QString text;
  // In the screen's pixels, which a scaled window's own coordinates are not.
  const double ratio = devicePixelRatioF();
  const auto line = [&text, ratio](const QString& name, const QRect& r, const QString& shows) {
    // One record a line: name, x, y, width, height, then what it shows after the bar. At a ratio
    // of 1.5, a widget at 100, 40 sized 200 by 30 gives "150 60 300 45". Line breaks in the shown
    // text become spaces, since a reader splits records on them.
    text += QStringLiteral("%1 %2 %3 %4 %5 | %6\n")
                .arg(name)
                .arg(qRound(r.x() * ratio))
                .arg(qRound(r.y() * ratio))
                .arg(qRound(r.width() * ratio))
                .arg(qRound(r.height() * ratio))
                .arg(QString(shows).replace(QLatin1Char('\n'), QLatin1Char(' ')));
  };
  line(QStringLiteral("window"), frameGeometry(), windowTitle());
  for (QWidget* w : findChildren<QWidget*>()) {
    // Without an object name a test could not ask for the widget. Visible here means shown, not in
    // view: a widget scrolled out of its area still gets a line.
    if (w->objectName().isEmpty() || !w->isVisible()) continue;
    QString shows;
    if (auto* label = qobject_cast<QLabel*>(w)) shows = label->text();
    // A button that cannot be checked reads as "[off] " too; a disabled one as "[off] [disabled] "
    // and its text.
    if (auto* button = qobject_cast<QAbstractButton*>(w))
      shows = (button->isChecked() ? QStringLiteral("[on] ") : QStringLiteral("[off] ")) +
              (button->isEnabled() ? QString() : QStringLiteral("[disabled] ")) + button->text();
    if (auto* bar = qobject_cast<QProgressBar*>(w)) shows = QString::number(bar->value());
    if (auto* plot = qobject_cast<SignalPlot*>(w)) shows = QString::number(plot->count());
    if (auto* combo = qobject_cast<QComboBox*>(w)) shows = combo->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) shows = edit->text();
    // The number of top-level items, then columns 1 and 3 of each, as in "2 | a b | c d".
    if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
      shows = QString::number(tree->topLevelItemCount());
      for (int i = 0; i < tree->topLevelItemCount(); ++i)
        shows += QStringLiteral(" | %1 %2")
                     .arg(tree->topLevelItem(i)->text(1), tree->topLevelItem(i)->text(3));
    }
    // A child's own geometry is relative to its parent, so its corner is mapped to the screen.
    line(w->objectName(), QRect(w->mapToGlobal(QPoint(0, 0)), w->size()), shows);
  }
  const QHeaderView* header = list_->header();
  for (int column = 0; column < Lineup::ColumnCount; ++column)
    line(QStringLiteral("header%1").arg(column),
         QRect(header->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(column), 0)),
               QSize(header->sectionSize(column), header->height())),
         lineup_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
  for (int row = 0; row < lineup_->rowCount(); ++row) {
    // The loop runs over the line-up's own rows, but the view shows the filter's: a row filtered
    // out maps to an invalid index, whose rectangle is invalid as well.
    const QRect r =
        list_->visualRect(filter_->mapFromSource(lineup_->index(row, Lineup::NameColumn)));
    // A row partly in view passes and is written with its whole rectangle, which may reach past
    // the viewport's edge.
    if (!r.isValid() || !list_->viewport()->rect().intersects(r)) continue;
    const Lineup::Entry& e = lineup_->entries()[row];
    // Named by channel number, not position, so channel 8 stays "row8" however the list is
    // filtered.
    line(QStringLiteral("row%1").arg(e.number),
         QRect(list_->viewport()->mapToGlobal(r.topLeft()), r.size()),
         lineup_->index(row, Lineup::PlayingColumn).data().toString());
  }
  file.write(text.toUtf8());
  // Without the commit the written text is discarded and the previous map stays.
  file.commit();
}

}  // namespace corvane::radio
