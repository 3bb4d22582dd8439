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

namespace {
// Long enough to read a sentence.
constexpr int kStatusMessageMs = 5000;
}  // namespace

// Keeps channels in settings_ and offers them through buttons, keys and a menu. Slots count from 0
// and setting keys from 1, so slot 0 reads and writes presets/1. A click and a key both go through
// recallPreset(), which reports an empty slot so that the caller can open the menu or show a hint
// instead. Code that changes a stored value has to call showPresets() afterwards, because that is
// what brings the buttons back in line with the settings.
void RadioWindow::showPresets() {
  for (int slot = 0; slot < kPresetCount; ++slot) {
    PresetButton* button = presetButtons_[slot];
    bool set = false;
    // set turns false for a missing key and for a value that is no number, so both show as empty.
    const int channel = settings_.value(QStringLiteral("presets/%1").arg(slot + 1)).toInt(&set);
    if (!set) {
      button->setEmpty();
      button->setToolTip(
          tr("Preset %1 is empty: Ctrl+Shift+%1, or its menu, stores the channel playing now")
              .arg(slot + 1));
      continue;
    }
    // A stored channel can be absent from the line-up; the button then gets the number with an
    // empty name.
    const Lineup::Entry* entry = lineup_->entry(channel);
    const QString name = entry ? entry->name : QString();
    button->setChannel(channel, name);
    button->setToolTip(tr("Preset %1 (Ctrl+%1; Ctrl+Shift+%1 stores the channel playing now): %2")
                           .arg(slot + 1)
                           .arg(button->fullText()));
  }
}

// A click on an empty preset offers to store, so that storing is always a choice made.
void RadioWindow::presetClicked(int slot) {
  if (!recallPreset(slot))
    presetMenu(slot, presetButtons_[slot]->mapToGlobal(presetButtons_[slot]->rect().center()));
}

// The result tells whether the slot held a number, not whether tuning worked.
bool RadioWindow::recallPreset(int slot) {
  bool set = false;
  const int channel = settings_.value(QStringLiteral("presets/%1").arg(slot + 1)).toInt(&set);
  if (set) tune(channel);
  return set;
}

void RadioWindow::recallPresetKey(int slot) {
  if (!recallPreset(slot))
    statusBar()->showMessage(
        tr("Preset %1 is empty: Ctrl+Shift+%1 stores the channel playing now.").arg(slot + 1),
        kStatusMessageMs);
}

void RadioWindow::storePreset(int slot) {
  // A negative channel means nothing is tuned, and a preset already stored must not be overwritten
  // with it.
  if (radio_->channel() < 0) return;
  settings_.setValue(QStringLiteral("presets/%1").arg(slot + 1), radio_->channel());
  showPresets();
  statusBar()->showMessage(
      tr("Preset %1 now tunes channel %2.").arg(slot + 1).arg(radio_->channel()), kStatusMessageMs);
}

void RadioWindow::presetMenu(int slot, const QPoint& at) {
  const QString key = QStringLiteral("presets/%1").arg(slot + 1);
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("presetMenu"));
  QAction* store = menu.addAction(tr("Store the channel playing now"));
  store->setEnabled(radio_->channel() >= 0);
  QAction* forget = menu.addAction(tr("Clear this preset"));
  forget->setEnabled(settings_.contains(key));
  // exec() blocks until the menu closes and gives null when it is dismissed; then neither branch
  // runs and the preset stays as it was.
  QAction* chosen = menu.exec(at);
  if (chosen == store)
    storePreset(slot);
  else if (chosen == forget)
    settings_.remove(key);
  showPresets();
}

}  // namespace corvane::radio
