// SPDX-License-Identifier: MIT
// Building the window: its parts, and fitting it to the screen and the palette.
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

#include "app/favourites_view.h"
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
// Signal readings every few seconds fill five minutes with a readable line.
constexpr int kSignalSpanSeconds = 300;

// Long text wraps onto more lines, and the Ignored horizontal policy keeps its length out of the
// layout's width. An artist or title of any length therefore leaves the window as wide as it was.
QLabel* elided(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

// A font set in pixels reports a point size of -1, so its pixel size is scaled instead and cut to
// a whole number. At factor 1.2 a 10 point font becomes 12 points, while a 13 pixel font becomes
// 15 pixels (15.6 cut).
QFont scaled(const QFont& base, double factor, bool bold) {
  QFont font = base;
  if (font.pointSizeF() > 0)
    font.setPointSizeF(font.pointSizeF() * factor);
  else
    font.setPixelSize(static_cast<int>(font.pixelSize() * factor));
  font.setBold(bold);
  return font;
}
}  // namespace

// The row on top: device picker, Connect and Power. Choosing a device in the picker and pressing
// Connect both end in connectTo; Connect passes the picker's current device, which allows another
// try without choosing anew.
QWidget* RadioWindow::makeHeader() {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(tr("&Receiver:"), header);
  picker_ = new PortPicker(header);
  // A long device path must not widen the window past a small screen.
  picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // With the policy above, the box asks for the width of 16 characters and an icon, whatever its
  // entries hold. The stretch in the row below lets it grow where there is room.
  picker_->setMinimumContentsLength(16);
  picker_->setObjectName(QStringLiteral("portPicker"));
  // The buddy makes the label's Alt key move the focus to the picker.
  label->setBuddy(picker_);
  auto* connectButton = new QPushButton(tr("&Connect"), header);
  connectButton->setObjectName(QStringLiteral("connectButton"));
  connectButton->setToolTip(tr("Open the receiver's device"));
  powerButton_ = new ToggleButton(tr("&Power"), header);
  powerButton_->setObjectName(QStringLiteral("powerButton"));
  powerButton_->setCheckable(true);
  powerButton_->setIcon(glyphIcon(Glyph::Play, palette()));
  powerButton_->setShortcut(QKeySequence(tr("Ctrl+P")));
  row->addWidget(label);
  row->addWidget(picker_, 1);
  row->addWidget(connectButton);
  row->addSpacing(fontMetrics().averageCharWidth() * 2);
  row->addWidget(powerButton_);

  connect(picker_, &PortPicker::deviceChosen, this, &RadioWindow::connectTo);
  connect(connectButton, &QPushButton::clicked, this, [this] { connectTo(picker_->device()); });
  // Qt has already flipped a checkable button when clicked arrives, so the handler sets it back to
  // what the radio reports. setChecked emits toggled but not clicked, so this does not call the
  // handler again.
  connect(powerButton_, &QPushButton::clicked, this, [this](bool on) {
    // The button shows the receiver's state, not the wish: it flips when the receiver says.
    powerButton_->setChecked(radio_->isPowered());
    // The argument still holds what the click asked for, although the button itself has been set
    // back.
    if (on)
      powerOn();
    else
      powerOff();
  });
  return header;
}

// Both banners start hidden inside one holder widget, which is returned for the window to place. A
// child hidden explicitly stays hidden when its parent is shown, so neither appears until code
// shows it.
QWidget* RadioWindow::makeBanner() {
  banner_ = new QFrame(this);
  banner_->setObjectName(QStringLiteral("notice"));
  banner_->setFrameShape(QFrame::StyledPanel);
  banner_->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(banner_);
  auto* icon = new QLabel(banner_);
  icon->setObjectName(QStringLiteral("noticeIcon"));
  bannerText_ = new QLabel(banner_);
  bannerText_->setObjectName(QStringLiteral("noticeText"));
  bannerText_->setWordWrap(true);
  bannerText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  retryButton_ = new QPushButton(tr("&Retry"), banner_);
  retryButton_->setObjectName(QStringLiteral("retryButton"));
  auto* dismiss = new QPushButton(tr("Dismiss"), banner_);
  row->addWidget(icon);
  row->addWidget(bannerText_, 1);
  row->addWidget(retryButton_);
  row->addWidget(dismiss);
  connect(retryButton_, &QPushButton::clicked, this, [this] { openDevice(); });
  connect(dismiss, &QPushButton::clicked, this, &RadioWindow::hideNotice);
  banner_->hide();

  // A favourite's alert is news, not a problem: a banner of its own, below the problems, so
  // that neither hides the other.
  alertBanner_ = new QFrame(this);
  alertBanner_->setObjectName(QStringLiteral("alert"));
  alertBanner_->setFrameShape(QFrame::StyledPanel);
  alertBanner_->setAutoFillBackground(true);
  auto* alertRow = new QHBoxLayout(alertBanner_);
  auto* alertIcon = new QLabel(alertBanner_);
  // One and a half text lines, in whole pixels: a font height of 17 gives a side of 25. The icon
  // thus grows with the font.
  const int side = fontMetrics().height() * 3 / 2;
  alertIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(side, side));
  alertText_ = new QLabel(alertBanner_);
  alertText_->setObjectName(QStringLiteral("alertText"));
  alertText_->setWordWrap(true);
  alertText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  alertTuneButton_ = new QPushButton(tr("T&une in"), alertBanner_);
  alertTuneButton_->setObjectName(QStringLiteral("alertTuneButton"));
  auto* alertDismiss = new QPushButton(tr("Dismiss"), alertBanner_);
  alertDismiss->setObjectName(QStringLiteral("alertDismiss"));
  alertRow->addWidget(alertIcon);
  alertRow->addWidget(alertText_, 1);
  alertRow->addWidget(alertTuneButton_);
  alertRow->addWidget(alertDismiss);
  connect(alertTuneButton_, &QPushButton::clicked, this, [this] {
    // A negative alertChannel_ means there is nothing to tune, while 0 is a valid channel. The
    // banner goes away in either case.
    if (alertChannel_ >= 0) tune(alertChannel_);
    alertBanner_->hide();
  });
  connect(alertDismiss, &QPushButton::clicked, alertBanner_, &QWidget::hide);
  alertBanner_->hide();

  // The banners were made with the window as parent; adding them to this column moves them under
  // the holder. Without margins, the holder adds no border of its own around them.
  auto* banners = new QWidget(this);
  auto* column = new QVBoxLayout(banners);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(banner_);
  column->addWidget(alertBanner_);
  return banners;
}

// Channels flow from lineup_ through the proxy filter_ to list_, so rows in the list are proxy
// rows and may differ from the lineup's in number and order. Handlers therefore read the channel
// number from ChannelRole and do not derive it from a row. Tuning starts from a click, an
// activation, the arrow keys after a pause, the number field, or Enter in the search field.
QWidget* RadioWindow::makeChannelBrowser() {
  auto* box = new QGroupBox(tr("Channels"), this);
  auto* layout = new QVBoxLayout(box);
  filterEdit_ = new QLineEdit(box);
  filterEdit_->setObjectName(QStringLiteral("channelFilter"));
  filterEdit_->setPlaceholderText(tr("Find a channel, genre, artist or song (Ctrl+F)"));
  filterEdit_->setClearButtonEnabled(true);
  filterEdit_->setAccessibleName(tr("Find channels"));
  layout->addWidget(filterEdit_);
  filter_ = new QSortFilterProxyModel(this);
  filter_->setSourceModel(lineup_);
  // Column -1 makes the proxy search all columns, so one field finds names, genres, artists and
  // songs alike.
  filter_->setFilterKeyColumn(-1);
  filter_->setFilterCaseSensitivity(Qt::CaseInsensitive);
  filter_->setSortCaseSensitivity(Qt::CaseInsensitive);
  filter_->setSortLocaleAware(true);
  connect(filterEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // A fixed string is matched literally, so a dot or an asterisk in a name needs no escaping.
    // Trimmed, a text of blanks filters nothing out.
    filter_->setFilterFixedString(text.trimmed());
    // Runs after the filter has changed, because the set of rows and their positions are then new.
    selectCurrentChannel();
    showListStatus();
  });
  // Enter on the one channel found tunes it; with more, the arrow keys choose in the list.
  connect(filterEdit_, &QLineEdit::returnPressed, this, [this] {
    // The count is that of the filtered rows. With no match, Enter does nothing and the focus
    // stays in the field for correcting the text.
    if (filter_->rowCount() == 1) {
      tune(filter_->index(0, 0).data(Lineup::ChannelRole).toInt());
      list_->setFocus();
    } else if (filter_->rowCount() > 1) {
      list_->setFocus();
    }
  });
  // QKeySequence::Find follows the platform's own key for searching. The old text is selected, so
  // typing replaces it.
  auto* find = new QShortcut(QKeySequence::Find, this);
  connect(find, &QShortcut::activated, this, [this] {
    filterEdit_->setFocus(Qt::ShortcutFocusReason);
    filterEdit_->selectAll();
  });
  list_ = new QTreeView(box);
  list_->setObjectName(QStringLiteral("channelList"));
  // The model has to be set before the header modes and the selection connection below: the header
  // has no sections without it, and setModel gives the view a new selection model.
  list_->setModel(filter_);
  // Sorting by a column's header; by genre it groups the channels of one genre together.
  list_->setSortingEnabled(true);
  // Enabling sorting sorts at once by the header's current indicator; this call then sets the
  // starting order to ascending channel numbers.
  list_->sortByColumn(Lineup::NumberColumn, Qt::AscendingOrder);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->setAlternatingRowColors(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setTextElideMode(Qt::ElideRight);
  list_->header()->setStretchLastSection(true);
  list_->header()->setSectionResizeMode(Lineup::NumberColumn, QHeaderView::ResizeToContents);
  list_->header()->setSectionResizeMode(Lineup::NameColumn, QHeaderView::ResizeToContents);
  list_->header()->setSectionResizeMode(Lineup::GenreColumn, QHeaderView::ResizeToContents);
  // The window's eventFilter sees the list's events before the list handles them.
  list_->installEventFilter(this);
  // Long names elide rather than widen the window.
  list_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
  // The Ignored policy drops the list's own width hint, so this explicit minimum of about 40
  // characters is what keeps it from being squeezed to nothing.
  list_->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
  layout->addWidget(list_, 1);

  auto* row = new QHBoxLayout;
  auto* label = new QLabel(tr("C&hannel number:"), box);
  numberEdit_ = new QLineEdit(box);
  numberEdit_->setObjectName(QStringLiteral("channelNumber"));
  // returnPressed comes only when the validator accepts the text, so Enter in an empty field does
  // not reach tuneTyped. The Tune button calls tuneTyped without that check.
  numberEdit_->setValidator(new QIntValidator(0, 255, numberEdit_));
  numberEdit_->setMaxLength(3);
  numberEdit_->setPlaceholderText(tr("0–255"));
  numberEdit_->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
  label->setBuddy(numberEdit_);
  tuneButton_ = new QPushButton(tr("&Tune"), box);
  listStatus_ = new QLabel(box);
  listStatus_->setObjectName(QStringLiteral("listStatus"));
  listStatus_->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(label);
  row->addWidget(numberEdit_);
  row->addWidget(tuneButton_);
  row->addStretch(1);
  row->addWidget(listStatus_);
  layout->addLayout(row);

  connect(numberEdit_, &QLineEdit::returnPressed, this, &RadioWindow::tuneTyped);
  // textEdited reports the listener's typing but not setText, so code may fill the field without
  // starting the timer. Each digit starts it again, so the wait runs from the last one: typing 1,
  // 4, 2 gives one timeout after the 2.
  connect(numberEdit_, &QLineEdit::textEdited, this, [this] { digitTimer_.start(); });
  connect(tuneButton_, &QPushButton::clicked, this, &RadioWindow::tuneTyped);
  // A click overrides a channel still waiting from the arrow keys; without the stop, the timer
  // would tune that one afterwards. A receiver that is off ignores the click.
  connect(list_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
    keyTuneTimer_.stop();
    if (!radio_->isPowered()) return;
    tune(index.data(Lineup::ChannelRole).toInt());
  });
  // An activation can follow a click on the same row, as in a double click. Comparing with the
  // channel in play avoids tuning it a second time.
  connect(list_, &QTreeView::activated, this, [this](const QModelIndex& index) {
    keyTuneTimer_.stop();
    if (!radio_->isPowered()) return;
    const int channel = index.data(Lineup::ChannelRole).toInt();
    if (channel != radio_->channel()) tune(channel);
  });
  // Moving with the keys does not tune at once. Each step notes the channel and restarts the
  // timer, so running down ten rows asks for the row where the listener rests, not for all ten.
  connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // Only the listener's keys tune: the list also moves its current row when it
            // sorts, filters or fills.
            if (!keyOnList_ || selecting_ || !current.isValid() || !radio_->isPowered()) return;
            // The number is kept rather than the index, because sorting or filtering may move or
            // remove the row before the timer fires.
            pendingChannel_ = current.data(Lineup::ChannelRole).toInt();
            keyTuneTimer_.start();
          });
  connect(lineup_, &Lineup::walkFinished, this, [this](int channels) {
    showListStatus();
    // A walk that found nothing is not saved, so it does not replace a lineup stored earlier.
    if (channels > 0) lineup_->save();
    visibleTimer_.start();
    // A receiver that came up on no known channel plays the first one.
    if (radio_->isPowered() && radio_->channel() < 0 && !lineup_->entries().isEmpty() &&
        !tuneAfterWalk_) {
      // Set before tuning, so that another walk's end does not tune the first channel again while
      // the flag stands.
      tuneAfterWalk_ = true;
      tune(lineup_->entries().front().number);
    }
    selectCurrentChannel();
  });
  // Rows arrive while a walk is still running; the count and the selection follow them without
  // waiting for its end.
  connect(lineup_, &QAbstractItemModel::rowsInserted, this, [this] {
    showListStatus();
    selectCurrentChannel();
  });
  return box;
}

// The total comes from lineup_ and the matches from filter_. With 150 channels and 4 matches the
// text reads “4 of 150 channels”; with an empty search field it reads “150 channels”.
void RadioWindow::showListStatus() {
  const int channels = lineup_->rowCount();
  // A running walk comes first: its growing count is shown even when a search text is set.
  if (lineup_->isWalking()) {
    listStatus_->setText(tr("Finding channels… %1").arg(channels));
    return;
  }
  // Trimmed as the filter trims it, so a field of blanks counts as no search here too.
  const QString found = filterEdit_->text().trimmed();
  if (found.isEmpty())
    listStatus_->setText(channels == 1 ? tr("1 channel") : tr("%1 channels").arg(channels));
  else if (filter_->rowCount() == 0)
    listStatus_->setText(tr("No channel matches “%1”").arg(found));
  else
    listStatus_->setText(tr("%1 of %2 channels").arg(filter_->rowCount()).arg(channels));
}

// Builds the song's labels and progress bar, then the controls, then the presets. The labels and
// buttons that change later are kept in members for the show methods; History and its shortcuts
// are wired here and need no member for the button.
QWidget* RadioWindow::makeNowPlaying() {
  auto* box = new QGroupBox(tr("Now playing"), this);
  auto* layout = new QVBoxLayout(box);
  channelLabel_ = elided(box);
  channelLabel_->setObjectName(QStringLiteral("nowChannel"));
  channelLabel_->setFont(scaled(font(), 1.5, true));
  genreLabel_ = elided(box);
  genreLabel_->setObjectName(QStringLiteral("nowGenre"));
  // A palette role rather than a fixed colour, so the label follows a change of palette by itself.
  genreLabel_->setForegroundRole(QPalette::PlaceholderText);
  artistLabel_ = elided(box);
  artistLabel_->setObjectName(QStringLiteral("nowArtist"));
  artistLabel_->setFont(scaled(font(), 1.2, true));
  titleLabel_ = elided(box);
  titleLabel_->setObjectName(QStringLiteral("nowTitle"));
  titleLabel_->setFont(scaled(font(), 1.2, false));
  layout->addWidget(channelLabel_);
  layout->addWidget(genreLabel_);
  layout->addSpacing(fontMetrics().height() / 2);
  layout->addWidget(artistLabel_);
  layout->addWidget(titleLabel_);

  progress_ = new SongBar(box);
  progress_->setObjectName(QStringLiteral("songProgress"));
  progress_->setTextVisible(false);
  // A fixed thousand steps, whatever the song's length, so the range need not change with each
  // song.
  progress_->setRange(0, 1000);
  progress_->setMaximumHeight(fontMetrics().height() * 2 / 3);
  elapsedLabel_ = new QLabel(box);
  elapsedLabel_->setObjectName(QStringLiteral("songElapsed"));
  remainingLabel_ = new QLabel(box);
  remainingLabel_->setObjectName(QStringLiteral("songRemaining"));
  remainingLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  for (QLabel* l : {elapsedLabel_, remainingLabel_}) {
    fitTime(l, QString());
    // Opaque, so that the second's new text draws nothing but itself.
    l->setAutoFillBackground(true);
  }
  auto* time = new QHBoxLayout;
  time->addWidget(elapsedLabel_);
  time->addWidget(progress_, 1);
  time->addWidget(remainingLabel_);
  layout->addLayout(time);

  auto* controls = new QHBoxLayout;
  muteButton_ = new ToggleButton(tr("&Mute"), box);
  muteButton_->setObjectName(QStringLiteral("muteButton"));
  muteButton_->setCheckable(true);
  muteButton_->setIcon(glyphIcon(Glyph::Volume, palette()));
  muteButton_->setToolTip(tr("Mute or unmute the receiver's audio (M)"));
  // As with Power, the button is first set back to the receiver's state and the request is sent
  // after that. The argument keeps the wish, so setting the button back does not lose it.
  connect(muteButton_, &QPushButton::clicked, this, [this](bool mute) {
    muteButton_->setChecked(radio_->isMuted());
    radio_->setMuted(mute);
  });
  // The key presses the button, so it takes the same path as the mouse and does nothing while the
  // button is disabled. A text field with the focus takes the M as typing.
  auto* muteKey = new QShortcut(QKeySequence(Qt::Key_M), this);
  connect(muteKey, &QShortcut::activated, muteButton_, &QPushButton::click);
  controls->addWidget(muteButton_);
  controls->addStretch(1);
  auto* historyButton = new QPushButton(tr("&History…"), box);
  historyButton->setObjectName(QStringLiteral("historyButton"));
  historyButton->setToolTip(tr("The songs heard, with search and copy (Ctrl+H)"));
  connect(historyButton, &QPushButton::clicked, this, [this] {
    // The view is made at the first opening and reused. The connection belongs inside this branch:
    // made at each opening, it would pile up and tune once per opening.
    if (!historyView_) {
      historyView_ = new HistoryView(history_, this);
      connect(historyView_, &HistoryView::tuneRequested, this, [this](int channel) {
        if (radio_->isPowered()) {
          tune(channel);
          return;
        }
        // Off, the receiver is powered on and plays that channel.
        settings_.setValue(QStringLiteral("channel"), channel);
        powerOn();
      });
    }
    // Refreshed at each opening, as songs may have been heard since the last one. Raising and
    // activating bring forward a view that is open behind the window.
    historyView_->refresh();
    historyView_->show();
    historyView_->raise();
    historyView_->activateWindow();
  });
  auto* historyKey = new QShortcut(QKeySequence(tr("Ctrl+H")), this);
  connect(historyKey, &QShortcut::activated, historyButton, &QPushButton::click);
  controls->addWidget(historyButton);
  settingsButton_ = new QToolButton(box);
  settingsButton_->setObjectName(QStringLiteral("settingsButton"));
  settingsButton_->setText(tr("&Options"));
  settingsButton_->setPopupMode(QToolButton::InstantPopup);
  settingsButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  controls->addWidget(settingsButton_);
  favouriteButton_ = new QToolButton(box);
  favouriteButton_->setObjectName(QStringLiteral("favouriteButton"));
  favouriteButton_->setText(tr("&Favourite"));
  favouriteButton_->setToolTip(tr("Be alerted when this artist or this song plays on any channel"));
  favouriteButton_->setPopupMode(QToolButton::InstantPopup);
  // setMenu does not take ownership of a menu, so the button is given as its parent here to delete
  // it.
  auto* favourites = new QMenu(favouriteButton_);
  favourites->setObjectName(QStringLiteral("favouriteMenu"));
  // The entries are built anew at each opening, as they name the song then playing. clear()
  // deletes the old actions, which belong to the menu, and their connections go with them.
  connect(favourites, &QMenu::aboutToShow, this, [this, favourites] {
    favourites->clear();
    // Copies, captured by the handlers below: if the song changes while the menu is open, the
    // choice still applies to the artist and title it showed.
    const QString artist = radio_->artist(), title = radio_->title();
    // Checked where it is a favourite already; unchecked, it is one no more.
    QAction* byArtist = favourites->addAction(tr("Alert me when %1 plays").arg(artist));
    byArtist->setCheckable(true);
    // The state is set before toggled is connected; the other way round, opening the menu on a
    // favourite would add it again.
    byArtist->setChecked(Favourites::hasArtist(settings_, artist));
    byArtist->setEnabled(!artist.isEmpty());
    connect(byArtist, &QAction::toggled, this, [this, artist](bool on) {
      on ? favourArtist(artist) : Favourites::removeArtist(settings_, artist);
    });
    QAction* bySong = favourites->addAction(tr("Alert me when this song plays"));
    bySong->setCheckable(true);
    bySong->setChecked(Favourites::hasSong(settings_, artist, title));
    // A song needs a title to be chosen, while the entry above needs an artist; each is greyed out
    // on its own.
    bySong->setEnabled(!title.isEmpty());
    connect(bySong, &QAction::toggled, this, [this, artist, title](bool on) {
      on ? favourSong(artist, title) : Favourites::removeSong(settings_, artist, title);
    });
    favourites->addSeparator();
    connect(favourites->addAction(tr("&Manage favourites…")), &QAction::triggered, this, [this] {
      // Looked up among the window's children instead of kept in a member, so a second opening
      // finds the first view again.
      auto* view = findChild<FavouritesView*>();
      if (!view) view = new FavouritesView(&settings_, this);
      view->refresh();
      view->show();
      view->raise();
      view->activateWindow();
    });
  });
  favouriteButton_->setMenu(favourites);
  controls->addWidget(favouriteButton_);
  layout->addLayout(controls);

  // Two rows of three, as on a car radio: room for names, and narrow enough for small screens.
  auto* presets = new QGridLayout;
  presets->addWidget(new QLabel(tr("Presets:"), box), 0, 0);
  for (int slot = 0; slot < kPresetCount; ++slot) {
    auto* button = new PresetButton(box);
    button->setObjectName(QStringLiteral("preset%1").arg(slot + 1));
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    // The slot is captured by value, so each button keeps its own number after the loop has moved
    // on. Slots count from 0, object names and keys from 1.
    connect(button, &QPushButton::clicked, this, [this, slot] { presetClicked(slot); });
    // The position arrives in the button's own coordinates and is mapped to the screen, where a
    // popup menu is placed.
    connect(button, &QWidget::customContextMenuRequested, this,
            [this, slot, button](const QPoint& at) { presetMenu(slot, button->mapToGlobal(at)); });
    // Ctrl+N recalls, Ctrl+Shift+N stores: a key that stores on an empty preset would store
    // where the listener meant to recall.
    const auto digit = Qt::Key(Qt::Key_1 + slot);
    // Slot 0 gets Ctrl+1, slot 5 Ctrl+6. The digit is counted up from Key_1, so this holds for at
    // most nine presets.
    auto* recall = new QShortcut(QKeySequence(Qt::CTRL | digit), this);
    connect(recall, &QShortcut::activated, this, [this, slot] { recallPresetKey(slot); });
    auto* store = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | digit), this);
    connect(store, &QShortcut::activated, this, [this, slot] { storePreset(slot); });
    // Added in slot order, so that a button's place in the list is its slot.
    presetButtons_.push_back(button);
    // Column 0 is left to the label. Slot 4 lands in row 1, column 2, under slot 1. The equal
    // stretch keeps the three columns sharing the width evenly.
    presets->addWidget(button, slot / 3, 1 + slot % 3);
    presets->setColumnStretch(1 + slot % 3, 1);
  }
  layout->addLayout(presets);
  return box;
}

// One grid holds two groups side by side: level and antenna in columns 0 and 1, and a swatch, name
// and value for each of the plot's series in columns 2 to 4. The swatches take their colours from
// SignalPlot, so they serve as the plot's legend.
QWidget* RadioWindow::makeSignal() {
  auto* box = new QGroupBox(tr("Signal"), this);
  auto* layout = new QVBoxLayout(box);
  auto* grid = new QGridLayout;
  levelLabel_ = new QLabel(box);
  levelLabel_->setObjectName(QStringLiteral("signalLevel"));
  antennaLabel_ = new QLabel(box);
  antennaLabel_->setObjectName(QStringLiteral("antenna"));
  grid->addWidget(new QLabel(tr("Level:"), box), 0, 0);
  grid->addWidget(levelLabel_, 0, 1);
  grid->addWidget(new QLabel(tr("Antenna:"), box), 1, 0);
  grid->addWidget(antennaLabel_, 1, 1);
  for (int s = 0; s < SignalPlot::kSeries; ++s) {
    auto* swatch = new QLabel(box);
    const int side = fontMetrics().height() * 2 / 3;
    // Sized in device pixels for a sharp square: a side of 12 at ratio 2 makes 24 pixels, and the
    // ratio set next has them drawn 12 wide.
    QPixmap pixmap(side * devicePixelRatio(), side * devicePixelRatio());
    pixmap.setDevicePixelRatio(devicePixelRatio());
    pixmap.fill(SignalPlot::seriesColor(s));
    swatch->setPixmap(pixmap);
    auto* name = new QLabel(SignalPlot::seriesName(s) + QLatin1Char(':'), box);
    auto* value = new QLabel(box);
    value->setObjectName(QStringLiteral("signalSource%1").arg(s + 1));
    // Added in series order, so that index s here is series s of the plot.
    sourceLabels_.push_back(value);
    grid->addWidget(swatch, s, 2);
    grid->addWidget(name, s, 3);
    grid->addWidget(value, s, 4);
  }
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(4, 1);
  // Wider than the swatch needs, which leaves a gap between the two groups.
  grid->setColumnMinimumWidth(2, fontMetrics().averageCharWidth() * 3);
  layout->addLayout(grid);
  // Opaque, so that a new reading draws its own texts and nothing behind them.
  for (QLabel* l : QList<QLabel*>{levelLabel_, antennaLabel_} + sourceLabels_)
    l->setAutoFillBackground(true);
  plot_ = new SignalPlot(box);
  plot_->setObjectName(QStringLiteral("signalPlot"));
  plot_->setSpan(kSignalSpanSeconds);
  layout->addWidget(plot_, 1);
  // Called last, when the labels and the plot exist, so that the pane starts from a default
  // reading instead of blank texts.
  showSignal(SignalQuality{});
  return box;
}

// A window saved on another screen, or at another scale, may not fit this one: shrink it to
// the screen and move it back on, so that Power and the status bar are in reach.
QScrollArea* RadioWindow::scrollArea() const {
  // clampToScreen uses the result directly, so a scroll area with this object name must be among
  // the window's children before that runs.
  return findChild<QScrollArea*>(QStringLiteral("panes"));
}

// Works in a fixed order: the panes' direction first, then the size, then the position, which is
// computed from the new width and height. With no screen at all, the window stays as it is.
void RadioWindow::clampToScreen() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect room = screen->availableGeometry();
  // Side by side the panes would not fit across: one above the other, scrolled.
  if (splitter_->orientation() == Qt::Horizontal &&
      splitter_->minimumSizeHint().width() > room.width() * 9 / 10) {
    // The switch goes one way: nothing here sets the panes side by side again on a wider screen.
    // On a screen 1366 wide it happens when they need more than 1229.
    splitter_->setOrientation(Qt::Vertical);
    // Stacked and scrolled, the list could shrink to a few rows; this keeps about 14 text lines of
    // it.
    list_->setMinimumHeight(fontMetrics().height() * 14);
    scrollArea()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // Room for a title bar and a frame, which the window's own size does not count.
  const int frame = fontMetrics().height() * 2;
  // Cuts each dimension that is too large and leaves the other. With a font height of 18, a screen
  // of 1366 by 768 allows 1348 by 732.
  const QSize fit = size().boundedTo(QSize(room.width() - frame / 2, room.height() - frame));
  if (fit != size()) resize(fit.expandedTo(minimumSizeHint().boundedTo(fit)));
  QPoint at = pos();
  // std::clamp needs a lower bound no greater than the upper one; std::max ensures that when the
  // window is wider than the room, and the left edge then wins. On a screen from 0 to 1365, a
  // window 1348 wide at x 400 moves to 17.
  at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
  // The same downwards, with the frame's height kept free. From 0 to 767 with a height of 732 and
  // a frame of 36 the limit would be -1, so std::max makes it 0 and the title bar stays in reach.
  at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height() - frame)));
  if (at != pos()) move(at);
}

// These events can arrive while the window is still being built, hence the checks on pointers
// before use; they rely on those members being null until their widgets are made.
void RadioWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Glyphs and banners are drawn in the palette's colours: a new palette draws them anew.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    showPower();
    if (muteButton_ && radio_) showMute();
    // A hidden notice is left alone here. The colours depend on its kind: Refusal and Lost get the
    // warning palette, other kinds the plain one.
    if (banner_ && banner_->isVisible()) {
      const bool warning = noticeKind_ == Notice::Refusal || noticeKind_ == Notice::Lost;
      banner_->setPalette(bannerPalette(palette(), warning));
    }
    // Recoloured whether visible or not, and with the same palette as a warning. Setting a
    // banner's palette sends the change to the banner and its children, not back to this window,
    // so this does not loop.
    if (alertBanner_) alertBanner_->setPalette(bannerPalette(palette(), true));
  }
}

}  // namespace corvane::radio
