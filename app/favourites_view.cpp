// SPDX-License-Identifier: MIT
#include "app/favourites_view.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/lineup.h"

namespace corvane::radio {

namespace {
// Keeps the favourites as two string lists in the settings and shows them as rows that can be
// removed. The Favourites functions hold no state: they read or rewrite a list in the settings
// they are given. The window fills its rows from there in refresh(), storing on each row what it
// stands for. removeSelected() takes those stored values back to the settings, fills the rows
// again and then emits changed().
const QString kArtists = QStringLiteral("favourites/artists");
const QString kSongs = QStringLiteral("favourites/songs");
// Where a row keeps what it stands for: the kind, and the artist and title as stored.
constexpr int kKindRole = Qt::UserRole;
constexpr int kArtistRole = Qt::UserRole + 1;
constexpr int kTitleRole = Qt::UserRole + 2;

// The tab marks where the artist ends, and refresh() splits at the first one. With no artist the
// entry starts with the tab, as in "\tA Title Alone".
QString song(const QString& artist, const QString& title) {
  return artist + QLatin1Char('\t') + title;
}

// Reads the whole list, drops every entry equal but for case and writes the rest back in its
// order. A missing key reads as an empty list.
void removeFrom(QSettings& settings, const QString& key, const QString& value) {
  QStringList values = settings.value(key).toStringList();
  values.removeIf([&](const QString& v) { return v.compare(value, Qt::CaseInsensitive) == 0; });
  settings.setValue(key, values);
}
}  // namespace

QStringList Favourites::artists(const QSettings& settings) {
  return settings.value(kArtists).toStringList();
}

QStringList Favourites::songs(const QSettings& settings) {
  return settings.value(kSongs).toStringList();
}

bool Favourites::hasArtist(const QSettings& settings, const QString& artist) {
  return !artist.isEmpty() && artists(settings).contains(artist, Qt::CaseInsensitive);
}

// One comparison covers both parts, as the whole entry must match. The artist may be empty, the
// title not.
bool Favourites::hasSong(const QSettings& settings, const QString& artist, const QString& title) {
  return !title.isEmpty() && songs(settings).contains(song(artist, title), Qt::CaseInsensitive);
}

void Favourites::removeArtist(QSettings& settings, const QString& artist) {
  removeFrom(settings, kArtists, artist);
}

void Favourites::removeSong(QSettings& settings, const QString& artist, const QString& title) {
  removeFrom(settings, kSongs, song(artist, title));
}

// The settings stay the caller's: the pointer is kept and used at each refresh and removal, so
// they must outlive the window's use.
FavouritesView::FavouritesView(QSettings* settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setWindowTitle(tr("Favourites – Corvane Radio"));
  setObjectName(QStringLiteral("favouritesView"));
  auto* layout = new QVBoxLayout(this);
  auto* intro =
      new QLabel(tr("The radio alerts you when one of these plays on any channel."), this);
  intro->setWordWrap(true);
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("favouritesList"));
  list_->setAccessibleName(tr("Favourites"));
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setHeaderLabels({tr("Alert for"), tr("Artist"), tr("Title")});
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  list_->header()->setStretchLastSection(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  auto* remove = buttons->addButton(tr("&Remove"), QDialogButtonBox::ActionRole);
  remove->setObjectName(QStringLiteral("favouritesRemove"));
  remove->setToolTip(tr("No more alerts for the selected favourites (Delete)"));
  remove->setEnabled(false);
  layout->addWidget(intro);
  layout->addWidget(list_, 1);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(remove, &QPushButton::clicked, this, &FavouritesView::removeSelected);
  connect(list_, &QTreeWidget::itemSelectionChanged, this,
          [this, remove] { remove->setEnabled(!list_->selectedItems().isEmpty()); });
  // Unlike the disabled button, the key also works with nothing selected, so removeSelected()
  // needs its check for an empty selection.
  connect(new QShortcut(QKeySequence::Delete, list_), &QShortcut::activated, this,
          &FavouritesView::removeSelected);
  const int line = fontMetrics().height();
  resize(line * 32, line * 20);
  refresh();
}

void FavouritesView::refresh() {
  list_->clear();
  for (const QString& artist : Favourites::artists(*settings_)) {
    auto* item = new QTreeWidgetItem(list_, {tr("Any song by"), artist, QString()});
    item->setData(0, kKindRole, kArtists);
    item->setData(0, kArtistRole, artist);
  }
  for (const QString& s : Favourites::songs(*settings_)) {
    const QString artist = s.section(QLatin1Char('\t'), 0, 0);
    // Everything after the first tab, so a title with a tab of its own stays whole.
    const QString title = s.section(QLatin1Char('\t'), 1);
    auto* item = new QTreeWidgetItem(list_, {tr("The song"), artist, title});
    item->setToolTip(2, playingText(artist, title));
    item->setData(0, kKindRole, kSongs);
    item->setData(0, kArtistRole, artist);
    item->setData(0, kTitleRole, title);
  }
  // A current row gives the keyboard a place to start. Making it current also selects it, so the
  // selection is cleared afterwards; otherwise Delete would remove a row nobody chose.
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
  list_->clearSelection();
}

void FavouritesView::removeSelected() {
  const QList<QTreeWidgetItem*> items = list_->selectedItems();
  if (items.isEmpty()) return;
  for (const QTreeWidgetItem* item : items) {
    const QString artist = item->data(0, kArtistRole).toString();
    if (item->data(0, kKindRole).toString() == kArtists)
      Favourites::removeArtist(*settings_, artist);
    else
      Favourites::removeSong(*settings_, artist, item->data(0, kTitleRole).toString());
  }
  // This deletes the items the loop's pointers name, so it has to wait until the loop is done.
  refresh();
  emit changed();
}

}  // namespace corvane::radio
