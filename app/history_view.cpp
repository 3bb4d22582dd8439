// SPDX-License-Identifier: MIT
#include "app/history_view.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSet>
#include <QShortcut>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/history.h"
#include "app/lineup.h"

namespace corvane::radio {

// Shows the songs of a History in a dialog and lets the listener search, copy, export, tune and
// clear them. Any change of the search text runs refresh, which queries the history again and
// rebuilds every row. Column 0 of a row carries the channel number under Qt::UserRole and the
// start time one role above; selectedChannel reads the first, and refresh uses the second to find
// rows again. Tuning is only asked for, through tuneRequested. The History is borrowed, not owned,
// and must outlive the dialog's use of it.
HistoryView::HistoryView(History* history, QWidget* parent) : QDialog(parent), history_(history) {
  setWindowTitle(tr("Songs heard – Corvane Radio"));
  setObjectName(QStringLiteral("historyView"));
  auto* layout = new QVBoxLayout(this);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("historySearch"));
  search_->setPlaceholderText(tr("Search artist, song or channel"));
  search_->setClearButtonEnabled(true);
  search_->setAccessibleName(tr("Search the songs heard"));
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("historyList"));
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setHeaderLabels({tr("Heard at"), tr("Channel"), tr("Artist"), tr("Title")});
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  list_->header()->setStretchLastSection(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  auto* copy = buttons->addButton(tr("&Copy"), QDialogButtonBox::ActionRole);
  copy->setObjectName(QStringLiteral("historyCopy"));
  copy->setToolTip(tr("Copy the selected songs, or all shown, to the clipboard"));
  tune_ = buttons->addButton(tr("&Tune in"), QDialogButtonBox::ActionRole);
  tune_->setObjectName(QStringLiteral("historyTune"));
  tune_->setToolTip(tr("Tune the channel the selected song played on (Enter)"));
  tune_->setEnabled(false);
  auto* exportButton = buttons->addButton(tr("&Export…"), QDialogButtonBox::ActionRole);
  exportButton->setObjectName(QStringLiteral("historyExport"));
  exportButton->setToolTip(tr("Save the songs shown as a CSV file, for a spreadsheet"));
  auto* clear = buttons->addButton(tr("C&lear…"), QDialogButtonBox::ResetRole);
  clear->setObjectName(QStringLiteral("historyClear"));
  clear->setToolTip(tr("Forget every song heard"));
  layout->addWidget(search_);
  layout->addWidget(list_, 1);
  layout->addWidget(buttons);
  // The Close button has the reject role, so its click arrives here as rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(search_, &QLineEdit::textChanged, this, &HistoryView::refresh);
  const auto toClipboard = [this] { QGuiApplication::clipboard()->setText(copyText()); };
  connect(copy, &QPushButton::clicked, this, toClipboard);
  connect(new QShortcut(QKeySequence::Copy, list_), &QShortcut::activated, this, toClipboard);
  // Both signals below are needed: selectedChannel falls back on the current row when none is
  // selected, so moving the keyboard alone can change its answer.
  const auto canTune = [this] { tune_->setEnabled(selectedChannel() >= 0); };
  connect(list_, &QTreeWidget::itemSelectionChanged, this, canTune);
  connect(list_, &QTreeWidget::currentItemChanged, this, canTune);
  // A row can be activated while several are selected; selectedChannel then gives -1 and nothing
  // is tuned.
  const auto tuneSelected = [this] {
    if (selectedChannel() >= 0) emit tuneRequested(selectedChannel());
  };
  connect(tune_, &QPushButton::clicked, this, tuneSelected);
  connect(list_, &QTreeWidget::itemActivated, this, tuneSelected);
  connect(exportButton, &QPushButton::clicked, this, [this] {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder may be named by the system and yet not exist; the dialog then starts in
    // the home folder.
    if (!QDir(folder).exists()) folder = QDir::homePath();
    const QString path = QFileDialog::getSaveFileName(this, tr("Export the songs heard"),
                                                      folder + QStringLiteral("/songs-heard.csv"),
                                                      tr("CSV files (*.csv)"));
    QString why;
    // An empty path means the listener cancelled, which is no error.
    if (!path.isEmpty() && !exportTo(path, &why))
      QMessageBox::warning(this, windowTitle(), tr("%1 cannot be written: %2").arg(path, why));
  });
  connect(clear, &QPushButton::clicked, this, &HistoryView::clearAsked);
  // The size follows the font: a line height of 16 gives 640 by 384.
  const int line = fontMetrics().height();
  resize(line * 40, line * 24);
  refresh();
}

void HistoryView::refresh() {
  // A song heard meanwhile must not take away the rows the listener is on.
  const auto key = [](const QTreeWidgetItem* item) {
    // The start time to the millisecond and the channel text identify a row. Artist and title are
    // left out, since a stored song may later get its longer text and must still be recognised.
    return item->data(0, Qt::UserRole + 1).toString() + item->text(1);
  };
  // Keys are kept, not items: clear() below deletes the items.
  QSet<QString> selected;
  for (const QTreeWidgetItem* item : list_->selectedItems()) selected.insert(key(item));
  const QString current = list_->currentItem() ? key(list_->currentItem()) : QString();
  list_->clear();
  const QLocale locale;
  // Uses find's default limit, so the list holds at most 1000 songs.
  for (const History::Song& song : history_->find(search_->text().trimmed())) {
    const QString channel =
        song.channelName.isEmpty()
            ? QString::number(song.channel)
            : tr("%1 %2", "channel number, name").arg(song.channel).arg(song.channelName);
    auto* item = new QTreeWidgetItem(
        list_, {locale.toString(song.started.toLocalTime(), QLocale::ShortFormat), channel,
                song.artist, song.title});
    item->setToolTip(3, playingText(song.artist, song.title));
    item->setData(0, Qt::UserRole, song.channel);
    // Must be set before key(item) is called below, which reads it. The shown time in column 0 is
    // in short form and too coarse to tell songs apart.
    item->setData(0, Qt::UserRole + 1, song.started.toString(Qt::ISODateWithMs));
    // NoUpdate moves the current row without touching the selection, which the next step restores
    // by itself.
    if (!current.isEmpty() && key(item) == current)
      list_->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    item->setSelected(selected.contains(key(item)));
  }
}

int HistoryView::selectedChannel() const {
  // The row the keyboard is on counts where none is selected.
  QList<QTreeWidgetItem*> items = list_->selectedItems();
  if (items.isEmpty() && list_->currentItem()) items.push_back(list_->currentItem());
  // Several rows give -1 even when they share a channel.
  return items.size() == 1 ? items.front()->data(0, Qt::UserRole).toInt() : -1;
}

// Asks the history again with the search in use, rather than reading the rows, so the times go out
// as stored and not as the list words them. QSaveFile writes beside the target and replaces it
// only in commit, so a failed export leaves an earlier file as it was.
bool HistoryView::exportTo(const QString& path, QString* why) const {
  QSaveFile file(path);
  // The steps stop at the first failure, and errorString then tells of that one. The limit of -1
  // replaces the 1000 that bounds the list.
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(History::toCsv(history_->find(search_->text().trimmed(), -1))) < 0 ||
      !file.commit()) {
    if (why) *why = file.errorString();
    return false;
  }
  return true;
}

void HistoryView::clearAsked() {
  // Cancel is the default button, so a hasty Enter forgets nothing.
  const auto answer = QMessageBox::question(
      this, windowTitle(), tr("Forget every song heard? This cannot be undone."),
      QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
  if (answer != QMessageBox::Yes) return;
  if (!history_->clear())
    QMessageBox::warning(this, windowTitle(), tr("The song history cannot be changed."));
  // Runs after a failure too, so the list shows what the history really holds.
  refresh();
}

QString HistoryView::copyText() const {
  QList<QTreeWidgetItem*> items = list_->selectedItems();
  // Without a selection every row shown is copied, in the order of the list.
  if (items.isEmpty())
    for (int i = 0; i < list_->topLevelItemCount(); ++i) items.push_back(list_->topLevelItem(i));
  QStringList lines;
  // The three texts go into one arg call, which fills all places in a single pass; with chained
  // calls a %2 inside a channel name would be taken for a place to fill.
  for (const QTreeWidgetItem* item : items)
    lines.push_back(
        QStringLiteral("%1\t%2\t%3")
            .arg(item->text(0), item->text(1), playingText(item->text(2), item->text(3))));
  return lines.join(QLatin1Char('\n'));
}

}  // namespace corvane::radio
