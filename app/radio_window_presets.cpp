// SPDX-License-Identifier: MIT
// The six presets.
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

// Keeps the presets in settings_ and shows them on the buttons. The settings are the only store: a
// click or a menu choice changes them, and showPresets() then reads every slot back and redraws
// it. It needs presetButtons_ filled in slot order beforehand.
void RadioWindow::showPresets() {
  for (int slot = 0; slot < kPresetCount; ++slot) {
    PresetButton* button = presetButtons_[slot];
    bool set = false;
    // The flag tells a missing or unreadable value from channel 0, which is a channel like the
    // others.
    const int channel = settings_.value(QStringLiteral("presets/%1").arg(slot + 1)).toInt(&set);
    if (!set) {
      button->setEmpty();
      button->setToolTip(
          tr("Preset %1 is empty: click to store the channel playing now").arg(slot + 1));
      continue;
    }
    // A stored channel may be absent from the line-up; the button then gets its number with an
    // empty name.
    const Lineup::Entry* entry = lineup_->entry(channel);
    const QString name = entry ? entry->name : QString();
    button->setChannel(channel, name);
    button->setToolTip(tr("Preset %1 (Ctrl+%1): %2").arg(slot + 1).arg(button->fullText()));
  }
}

void RadioWindow::presetClicked(int slot) {
  const QString key = QStringLiteral("presets/%1").arg(slot + 1);
  bool set = false;
  const int channel = settings_.value(key).toInt(&set);
  // A filled slot only tunes; replacing its channel takes the menu.
  if (set) return tune(channel);
  if (radio_->channel() < 0) return;
  settings_.setValue(key, radio_->channel());
  showPresets();
}

void RadioWindow::presetMenu(int slot, const QPoint& at) {
  const QString key = QStringLiteral("presets/%1").arg(slot + 1);
  QMenu menu(this);
  QAction* store = menu.addAction(tr("Store the channel playing now"));
  store->setEnabled(radio_->channel() >= 0);
  QAction* forget = menu.addAction(tr("Clear this preset"));
  forget->setEnabled(settings_.contains(key));
  // Waits for the choice. Dismissing the menu returns null, which matches neither action, so the
  // settings stay as they were.
  QAction* chosen = menu.exec(at);
  if (chosen == store)
    settings_.setValue(key, radio_->channel());
  else if (chosen == forget)
    settings_.remove(key);
  showPresets();
}

}  // namespace corvane::radio
