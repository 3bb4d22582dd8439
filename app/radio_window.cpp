// SPDX-License-Identifier: MIT
#include "app/radio_window.h"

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
#include "app/signal_plot.h"
#include "automation/errors.h"
#include "qt/receiver.h"

namespace corvane::radio {

namespace {
// Smooth enough for a bar a few hundred pixels wide over a song of minutes.
constexpr int kProgressTickMs = 100;
// Signal readings every few seconds fill five minutes with a readable line.
constexpr int kSignalPollMs = 3000;
constexpr int kSignalSpanSeconds = 300;
// What plays on the other channels changes every few minutes.
constexpr int kRewalkMs = 90'000;
// The up and down keys tune once they rest this long, not on every row passed.
constexpr int kKeyTuneMs = 350;
// Typed digits tune by themselves once the listener stops, as a car radio's keypad does.
constexpr int kDigitTuneMs = 1500;
// The labels of one song arrive within moments of each other.
constexpr int kSongSettledMs = 1000;
// A list being scrolled asks for its rows once it rests.
constexpr int kVisibleSettledMs = 250;

QLabel* elided(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

QFont scaled(const QFont& base, double factor, bool bold) {
  QFont font = base;
  if (font.pointSizeF() > 0)
    font.setPointSizeF(font.pointSizeF() * factor);
  else
    font.setPixelSize(static_cast<int>(font.pixelSize() * factor));
  font.setBold(bold);
  return font;
}

QString refusalText(TuneReply::Status status) {
  switch (status) {
    case TuneReply::ChannelDoesNotExist:
      return RadioWindow::tr("Channel does not exist");
    case TuneReply::NotSubscribed:
      return RadioWindow::tr("Not subscribed (premium channel)");
    default:
      return RadioWindow::tr("Refused by the receiver");
  }
}

// Whole sentences, so that a translation need not glue pieces together.
QString refusalSentence(TuneReply::Status status, int channel) {
  switch (status) {
    case TuneReply::ChannelDoesNotExist:
      return RadioWindow::tr("Channel %1 was not tuned: it does not exist.").arg(channel);
    case TuneReply::NotSubscribed:
      return RadioWindow::tr("Channel %1 was not tuned: not subscribed (premium channel).")
          .arg(channel);
    default:
      return RadioWindow::tr("Channel %1 was not tuned: the receiver refused it.").arg(channel);
  }
}
}  // namespace

RadioWindow::RadioWindow(QWidget* parent)
    : QMainWindow(parent),
      radio_(new Receiver(this)),
      lineup_(new Lineup(this)),
      settings_(QStringLiteral("Corvane"), QStringLiteral("corvane-radio")) {
  steady_.start();
  setWindowTitle(tr("Corvane Radio"));
  setWindowIcon(appIcon());
  radio_->setAutoReconnect(true);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->addWidget(makeHeader());
  layout->addWidget(makeBanner());
  // On a small or strongly scaled screen the panes scroll, while the device, Power and the
  // status bar stay in view.
  auto* scroll = new QScrollArea(central);
  scroll->setObjectName(QStringLiteral("panes"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  splitter_ = new QSplitter(Qt::Horizontal, scroll);
  auto* splitter = splitter_;
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(makeChannelBrowser());
  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(makeNowPlaying());
  rightLayout->addWidget(makeSignal(), 1);
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 3);
  const int line = fontMetrics().height();
  splitter->setSizes({line * 30, line * 42});
  scroll->setWidget(splitter);
  layout->addWidget(scroll, 1);
  setCentralWidget(central);

  stateDot_ = new QLabel(this);
  stateText_ = new QLabel(this);
  stateText_->setObjectName(QStringLiteral("connectionState"));
  auto* state = new QWidget(this);
  auto* stateLayout = new QHBoxLayout(state);
  stateLayout->setContentsMargins(0, 0, 0, 0);
  stateLayout->addWidget(stateDot_);
  stateLayout->addWidget(stateText_, 1);
  statusBar()->addWidget(state, 1);
  statusBar()->setSizeGripEnabled(true);

  connectReceiver();
  history_ = new History(this);
  connect(history_, &History::unavailable, this,
          [this](const QString& message) { notify(Notice::Error, message); });
  history_->open();
  auto* quit = new QShortcut(QKeySequence::Quit, this);
  connect(quit, &QShortcut::activated, this, &RadioWindow::quit);
  notifier_ = new Notifier(this);
  setupTray();

  progressTimer_.setInterval(kProgressTickMs);
  connect(&progressTimer_, &QTimer::timeout, this, &RadioWindow::showProgress);
  signalTimer_.setInterval(kSignalPollMs);
  connect(&signalTimer_, &QTimer::timeout, this, [this] { radio_->requestSignalQuality(); });
  rewalkTimer_.setInterval(kRewalkMs);
  connect(&rewalkTimer_, &QTimer::timeout, this, [this] { lineup_->walk(radio_); });
  keyTuneTimer_.setSingleShot(true);
  keyTuneTimer_.setInterval(kKeyTuneMs);
  connect(&keyTuneTimer_, &QTimer::timeout, this, [this] {
    if (pendingChannel_ >= 0 && pendingChannel_ != radio_->channel()) tune(pendingChannel_);
  });

  historyTimer_.setSingleShot(true);
  historyTimer_.setInterval(kSongSettledMs);
  connect(&historyTimer_, &QTimer::timeout, this, &RadioWindow::keepSong);
  digitTimer_.setSingleShot(true);
  digitTimer_.setInterval(kDigitTuneMs);
  connect(&digitTimer_, &QTimer::timeout, this, &RadioWindow::tuneTyped);
  // The radio's keys work wherever the focus is, except in a text field being typed in.
  qApp->installEventFilter(this);

  widgetMapPath_ = qEnvironmentVariable("CORVANE_RADIO_WIDGET_MAP");
  if (!widgetMapPath_.isEmpty()) {
    widgetMapTimer_.setInterval(250);
    connect(&widgetMapTimer_, &QTimer::timeout, this, &RadioWindow::writeWidgetMap);
    widgetMapTimer_.start();
  }

  // The line-up of the last run, at once; the walk after power-up refreshes it in place.
  if (lineup_->load()) {
    const int channels = lineup_->rowCount();
    listStatus_->setText(channels == 1 ? tr("1 channel") : tr("%1 channels").arg(channels));
  }
  // The long artist and title, for the rows in view: after the walk, and as the list moves.
  visibleTimer_.setSingleShot(true);
  visibleTimer_.setInterval(kVisibleSettledMs);
  connect(&visibleTimer_, &QTimer::timeout, this, &RadioWindow::fetchVisible);
  for (QScrollBar* bar : {list_->verticalScrollBar()})
    connect(bar, &QScrollBar::valueChanged, &visibleTimer_, qOverload<>(&QTimer::start));
  connect(filter_, &QAbstractItemModel::layoutChanged, &visibleTimer_, qOverload<>(&QTimer::start));
  connect(filter_, &QAbstractItemModel::rowsRemoved, &visibleTimer_, qOverload<>(&QTimer::start));

  picker_->setDevice(settings_.value(QStringLiteral("device")).toString());
  showConnectionState();
  showPower();
  showNowPlaying();
  showPresets();
  if (!restoreGeometry(settings_.value(QStringLiteral("geometry")).toByteArray())) {
    QSize size(line * 72, line * 46);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
  }
  clampToScreen();
  // With a receiver remembered, the keys are for the radio, not for the device's name.
  if (picker_->device().isEmpty())
    picker_->setFocus();
  else
    list_->setFocus();
  setupMpris();
}

// A window saved on another screen, or at another scale, may not fit this one: shrink it to
// the screen and move it back on, so that Power and the status bar are in reach.
QScrollArea* RadioWindow::scrollArea() const {
  return findChild<QScrollArea*>(QStringLiteral("panes"));
}

void RadioWindow::clampToScreen() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect room = screen->availableGeometry();
  // Side by side the panes would not fit across: one above the other, scrolled.
  if (splitter_->orientation() == Qt::Horizontal &&
      splitter_->minimumSizeHint().width() > room.width() * 9 / 10) {
    splitter_->setOrientation(Qt::Vertical);
    list_->setMinimumHeight(fontMetrics().height() * 14);
    scrollArea()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // Room for a title bar and a frame, which the window's own size does not count.
  const int frame = fontMetrics().height() * 2;
  const QSize fit = size().boundedTo(QSize(room.width() - frame / 2, room.height() - frame));
  if (fit != size()) resize(fit.expandedTo(minimumSizeHint().boundedTo(fit)));
  QPoint at = pos();
  at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
  at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height() - frame)));
  if (at != pos()) move(at);
}

// The receiver fails its pending requests as it goes, and their handlers reach into this
// window: it must go while the window is still whole, and the handlers must not start more.
RadioWindow::~RadioWindow() {
  closing_ = true;
  qApp->removeEventFilter(this);
  for (QTimer* t : {&progressTimer_, &signalTimer_, &rewalkTimer_, &keyTuneTimer_, &digitTimer_,
                    &historyTimer_, &visibleTimer_, &widgetMapTimer_})
    t->stop();
  lineup_->disconnect(this);
  radio_->disconnect(this);
  delete radio_;
}

QWidget* RadioWindow::makeHeader() {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(tr("&Receiver:"), header);
  picker_ = new PortPicker(header);
  // A long device path must not widen the window past a small screen.
  picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  picker_->setMinimumContentsLength(16);
  picker_->setObjectName(QStringLiteral("portPicker"));
  label->setBuddy(picker_);
  auto* connectButton = new QPushButton(tr("&Connect"), header);
  connectButton->setObjectName(QStringLiteral("connectButton"));
  connectButton->setToolTip(tr("Open the receiver's device"));
  powerButton_ = new QPushButton(tr("&Power"), header);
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
  connect(powerButton_, &QPushButton::clicked, this, [this](bool on) {
    // The button shows the receiver's state, not the wish: it flips when the receiver says.
    powerButton_->setChecked(radio_->isPowered());
    if (on)
      powerOn();
    else
      powerOff();
  });
  return header;
}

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
  return banner_;
}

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
  filter_->setFilterKeyColumn(-1);
  filter_->setFilterCaseSensitivity(Qt::CaseInsensitive);
  filter_->setSortCaseSensitivity(Qt::CaseInsensitive);
  filter_->setSortLocaleAware(true);
  connect(filterEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    filter_->setFilterFixedString(text.trimmed());
    selectCurrentChannel();
  });
  auto* find = new QShortcut(QKeySequence::Find, this);
  connect(find, &QShortcut::activated, this, [this] {
    filterEdit_->setFocus(Qt::ShortcutFocusReason);
    filterEdit_->selectAll();
  });
  list_ = new QTreeView(box);
  list_->setObjectName(QStringLiteral("channelList"));
  list_->setModel(filter_);
  // Sorting by a column's header; by genre it groups the channels of one genre together.
  list_->setSortingEnabled(true);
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
  list_->installEventFilter(this);
  // Long names elide rather than widen the window.
  list_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
  list_->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
  layout->addWidget(list_, 1);

  auto* row = new QHBoxLayout;
  auto* label = new QLabel(tr("C&hannel number:"), box);
  numberEdit_ = new QLineEdit(box);
  numberEdit_->setObjectName(QStringLiteral("channelNumber"));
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
  connect(numberEdit_, &QLineEdit::textEdited, this, [this] { digitTimer_.start(); });
  connect(tuneButton_, &QPushButton::clicked, this, &RadioWindow::tuneTyped);
  connect(list_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
    keyTuneTimer_.stop();
    if (!radio_->isPowered()) return;
    tune(index.data(Lineup::ChannelRole).toInt());
  });
  connect(list_, &QTreeView::activated, this, [this](const QModelIndex& index) {
    keyTuneTimer_.stop();
    if (!radio_->isPowered()) return;
    const int channel = index.data(Lineup::ChannelRole).toInt();
    if (channel != radio_->channel()) tune(channel);
  });
  connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (selecting_ || !current.isValid() || QApplication::mouseButtons() ||
                !radio_->isPowered())
              return;
            pendingChannel_ = current.data(Lineup::ChannelRole).toInt();
            keyTuneTimer_.start();
          });
  connect(lineup_, &Lineup::walkFinished, this, [this](int channels) {
    listStatus_->setText(channels == 1 ? tr("1 channel") : tr("%1 channels").arg(channels));
    if (channels > 0) lineup_->save();
    visibleTimer_.start();
    // A receiver that came up on no known channel plays the first one.
    if (radio_->isPowered() && radio_->channel() < 0 && !lineup_->entries().isEmpty() &&
        !tuneAfterWalk_) {
      tuneAfterWalk_ = true;
      tune(lineup_->entries().front().number);
    }
    selectCurrentChannel();
  });
  connect(lineup_, &QAbstractItemModel::rowsInserted, this, [this] {
    if (lineup_->isWalking())
      listStatus_->setText(tr("Finding channels… %1").arg(lineup_->rowCount()));
    selectCurrentChannel();
  });
  return box;
}

QWidget* RadioWindow::makeNowPlaying() {
  auto* box = new QGroupBox(tr("Now playing"), this);
  auto* layout = new QVBoxLayout(box);
  channelLabel_ = elided(box);
  channelLabel_->setObjectName(QStringLiteral("nowChannel"));
  channelLabel_->setFont(scaled(font(), 1.5, true));
  genreLabel_ = elided(box);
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

  progress_ = new QProgressBar(box);
  progress_->setObjectName(QStringLiteral("songProgress"));
  progress_->setTextVisible(false);
  progress_->setRange(0, 1000);
  progress_->setMaximumHeight(fontMetrics().height() * 2 / 3);
  elapsedLabel_ = new QLabel(box);
  elapsedLabel_->setObjectName(QStringLiteral("songElapsed"));
  remainingLabel_ = new QLabel(box);
  remainingLabel_->setObjectName(QStringLiteral("songRemaining"));
  remainingLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Wide enough for the longest time, so the bar does not shift as the digits change.
  for (QLabel* l : {elapsedLabel_, remainingLabel_})
    l->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("\u221288:88")));
  auto* time = new QHBoxLayout;
  time->addWidget(elapsedLabel_);
  time->addWidget(progress_, 1);
  time->addWidget(remainingLabel_);
  layout->addLayout(time);

  auto* controls = new QHBoxLayout;
  muteButton_ = new QPushButton(tr("&Mute"), box);
  muteButton_->setObjectName(QStringLiteral("muteButton"));
  muteButton_->setCheckable(true);
  muteButton_->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
  muteButton_->setToolTip(tr("Mute or unmute the receiver's audio (M)"));
  connect(muteButton_, &QPushButton::clicked, this, [this](bool mute) {
    muteButton_->setChecked(radio_->isMuted());
    radio_->setMuted(mute);
  });
  auto* muteKey = new QShortcut(QKeySequence(Qt::Key_M), this);
  connect(muteKey, &QShortcut::activated, muteButton_, &QPushButton::click);
  controls->addWidget(muteButton_);
  controls->addStretch(1);
  auto* historyButton = new QPushButton(tr("&History…"), box);
  historyButton->setObjectName(QStringLiteral("historyButton"));
  historyButton->setToolTip(tr("The songs heard, with search and copy (Ctrl+H)"));
  connect(historyButton, &QPushButton::clicked, this, [this] {
    if (!historyView_) historyView_ = new HistoryView(history_, this);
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
  layout->addLayout(controls);

  // Two rows of three, as on a car radio: room for names, and narrow enough for small screens.
  auto* presets = new QGridLayout;
  presets->addWidget(new QLabel(tr("Presets:"), box), 0, 0);
  for (int slot = 0; slot < kPresetCount; ++slot) {
    auto* button = new PresetButton(box);
    button->setObjectName(QStringLiteral("preset%1").arg(slot + 1));
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QPushButton::clicked, this, [this, slot] { presetClicked(slot); });
    connect(button, &QWidget::customContextMenuRequested, this,
            [this, slot, button](const QPoint& at) { presetMenu(slot, button->mapToGlobal(at)); });
    auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + slot)), this);
    connect(key, &QShortcut::activated, button, &QPushButton::click);
    presetButtons_.push_back(button);
    presets->addWidget(button, slot / 3, 1 + slot % 3);
    presets->setColumnStretch(1 + slot % 3, 1);
  }
  layout->addLayout(presets);
  return box;
}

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
    QPixmap pixmap(side * devicePixelRatio(), side * devicePixelRatio());
    pixmap.setDevicePixelRatio(devicePixelRatio());
    pixmap.fill(SignalPlot::seriesColor(s));
    swatch->setPixmap(pixmap);
    auto* name = new QLabel(SignalPlot::seriesName(s) + QLatin1Char(':'), box);
    auto* value = new QLabel(box);
    value->setObjectName(QStringLiteral("signalSource%1").arg(s + 1));
    sourceLabels_.push_back(value);
    grid->addWidget(swatch, s, 2);
    grid->addWidget(name, s, 3);
    grid->addWidget(value, s, 4);
  }
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(4, 1);
  grid->setColumnMinimumWidth(2, fontMetrics().averageCharWidth() * 3);
  layout->addLayout(grid);
  plot_ = new SignalPlot(box);
  plot_->setObjectName(QStringLiteral("signalPlot"));
  plot_->setSpan(kSignalSpanSeconds);
  layout->addWidget(plot_, 1);
  showSignal(SignalQuality{});
  return box;
}

void RadioWindow::connectReceiver() {
  connect(radio_, &Receiver::connectionStateChanged, this, [this](Receiver::ConnectionState s) {
    showConnectionState();
    showPower();
    if (s == Receiver::Lost || s == Receiver::Reconnecting) {
      notify(Notice::Lost,
             tr("The receiver on %1 was unplugged or switched off.").arg(radio_->device()),
             tr("The radio reconnects by itself when it returns, and goes on playing the same "
                "channel."));
    } else if (banner_->isVisible() &&
               (noticeKind_ == Notice::Lost || noticeKind_ == Notice::NoReceiver) &&
               radio_->isOpen()) {
      hideNotice();
    }
  });
  connect(radio_, &Receiver::poweredChanged, this, &RadioWindow::showPower);
  for (auto changed :
       {&Receiver::channelChanged, &Receiver::channelNameChanged, &Receiver::genreChanged})
    connect(radio_, changed, this, &RadioWindow::showNowPlaying);
  connect(radio_, &Receiver::channelChanged, this, [this] {
    clock_.clear();
    lastArtist_.clear();
    lastTitle_.clear();
    selectCurrentChannel();
    if (radio_->channel() >= 0) settings_.setValue(QStringLiteral("channel"), radio_->channel());
  });
  connect(radio_, &Receiver::artistChanged, this, &RadioWindow::onPlayingChanged);
  connect(radio_, &Receiver::titleChanged, this, &RadioWindow::onPlayingChanged);
  connect(radio_, &Receiver::mutedChanged, this, &RadioWindow::showMute);
  connect(radio_, &Receiver::monitoredSongTime, this, [this](const SongTime& time) {
    // Reports of the channel monitored before a tune may still be on their way.
    if (time.channel != monitoredChannel_ || time.channel != radio_->channel()) return;
    if (time.elapsed && time.duration)
      clock_.report(*time.elapsed, *time.duration, now());
    else
      clock_.clear();
    showProgress();
  });
  connect(radio_, &Receiver::channelInfoReceived, lineup_, &Lineup::update);
  connect(radio_, &Receiver::signalQualityReceived, this, &RadioWindow::showSignal);
  connect(radio_, &Receiver::errorOccurred, this, &RadioWindow::onError);
}

void RadioWindow::connectTo(const QString& device) {
  if (device.isEmpty()) {
    notify(Notice::Error, tr("Choose the receiver's serial device first."));
    picker_->setFocus();
    return;
  }
  picker_->setDevice(device);
  settings_.setValue(QStringLiteral("device"), device);
  const auto state = radio_->connectionState();
  if (device == radio_->device() && state != Receiver::Closed) return;
  if (state != Receiver::Closed) {
    radio_->close().then(this, [this] { openDevice(); });
    return;
  }
  openDevice();
}

bool RadioWindow::wasPoweredAtExit() const {
  return settings_.value(QStringLiteral("poweredAtExit"), false).toBool();
}

QString RadioWindow::rememberedDevice() const {
  return settings_.value(QStringLiteral("device")).toString();
}

void RadioWindow::openDevice() {
  if (closing_) return;
  const QString device = picker_->device();
  radio_->setDevice(device);
  hideNotice();
  radio_->open()
      .then(this,
            [this] {
              if (powerOnWhenOpen_) powerOn();
            })
      .onFailed(this, [this, device](const Error& e) {
        powerOnWhenOpen_ = false;
        notify(Notice::NoReceiver, tr("No receiver on %1.").arg(device), e.description());
      });
}

void RadioWindow::powerOn() {
  if (closing_) return;
  if (!radio_->isOpen()) {
    powerOnWhenOpen_ = true;
    if (radio_->connectionState() == Receiver::Closed) connectTo(picker_->device());
    return;
  }
  powerOnWhenOpen_ = false;
  radio_->powerUp().then(this, [this](const PowerUpReply& reply) {
    tuneAfterWalk_ = false;
    bool known = false;
    int channel = settings_.value(QStringLiteral("channel")).toInt(&known);
    if (!known && reply.lastAudioService) channel = reply.lastAudioService->toInt(&known);
    if (known) {
      tuneAfterWalk_ = true;
      tune(channel);
    }
    lineup_->walk(radio_);
    rewalkTimer_.start();
  });
}

void RadioWindow::powerOff() {
  powerOnWhenOpen_ = false;
  radio_->powerDown();
}

void RadioWindow::tune(int channel) {
  if (closing_ || channel < 0 || channel > 255) return;
  radio_->tune(channel).then(this, [this, channel](const TuneReply& reply) {
    if (reply.status == TuneReply::Changed) {
      lineup_->setRefused(channel, {});
      if (noticeKind_ == Notice::Refusal) hideNotice();
      startMonitoring(reply.channel.value_or(channel));
      return;
    }
    const QString why = refusalText(reply.status);
    lineup_->setRefused(channel, why);
    notify(Notice::Refusal, refusalSentence(reply.status, channel));
    selectCurrentChannel();
  });
}

void RadioWindow::startMonitoring(int channel) {
  monitoredChannel_ = channel;
  clock_.clear();
  radio_->monitor(channel);
  radio_->extendedChannelInfo(channel);
  showNowPlaying();
}

void RadioWindow::onPlayingChanged() {
  const QString artist = radio_->artist();
  const QString title = radio_->title();
  // A long label that follows its short form is the same song, not the next one.
  const auto sameText = [](const QString& a, const QString& b) {
    return a.startsWith(b) || b.startsWith(a);
  };
  if (!(sameText(artist, lastArtist_) && sameText(title, lastTitle_))) {
    clock_.songChanged(now());
    ++songs_;
  }
  lastArtist_ = artist;
  lastTitle_ = title;
  if (radio_->channel() >= 0) lineup_->setPlaying(radio_->channel(), artist, title);
  // Channel, artist and title change one after the other on a tune: the song is written
  // once they have settled, not half of one and half of the next.
  if (!historyTimer_.isActive()) songSeenAt_ = QDateTime::currentDateTimeUtc();
  historyTimer_.start();
  showNowPlaying();
  showProgress();
}

void RadioWindow::fetchVisible() {
  if (!radio_->isPowered() || !radio_->isOpen() || lineup_->isWalking()) return;
  QList<int> channels;
  if (radio_->channel() >= 0) channels.push_back(radio_->channel());
  const QRect view = list_->viewport()->rect();
  for (QModelIndex index = list_->indexAt(view.topLeft());
       index.isValid() && list_->visualRect(index).top() <= view.bottom();
       index = list_->indexBelow(index))
    channels.push_back(index.data(Lineup::ChannelRole).toInt());
  lineup_->fetchExtended(radio_, channels);
}

void RadioWindow::setupTray() {
  auto* menu = new QMenu(this);
  trayMute_ = menu->addAction(tr("&Mute"));
  trayMute_->setCheckable(true);
  connect(trayMute_, &QAction::triggered, this, [this] { muteButton_->click(); });
  notifyAction_ = menu->addAction(tr("&Notify of each new song"));
  notifyAction_->setCheckable(true);
  notifyAction_->setChecked(settings_.value(QStringLiteral("notifySongs"), false).toBool());
  connect(notifyAction_, &QAction::toggled, this,
          [this](bool on) { settings_.setValue(QStringLiteral("notifySongs"), on); });
  closeAction_ = menu->addAction(tr("Closing the window &keeps the radio in the tray"));
  closeAction_->setCheckable(true);
  closeAction_->setChecked(settings_.value(QStringLiteral("closeToTray"), false).toBool());
  connect(closeAction_, &QAction::toggled, this,
          [this](bool on) { settings_.setValue(QStringLiteral("closeToTray"), on); });
  menu->addSeparator();
  QAction* show = menu->addAction(tr("&Show the window"));
  connect(show, &QAction::triggered, this, [this] {
    showNormal();
    raise();
    activateWindow();
  });
  QAction* quit = menu->addAction(tr("&Quit"));
  connect(quit, &QAction::triggered, this, &RadioWindow::quit);
  settingsButton_->setMenu(menu);
  // With no tray on the desktop, closing quits: there would be no way back to the window.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    closeAction_->setEnabled(false);
    return;
  }
  tray_ = new QSystemTrayIcon(appIcon(), this);
  tray_->setContextMenu(menu);
  tray_->setToolTip(windowTitle());
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r != QSystemTrayIcon::Trigger) return;
    if (isVisible() && !isMinimized()) {
      hide();
    } else {
      showNormal();
      raise();
      activateWindow();
    }
  });
  tray_->show();
}

void RadioWindow::notifySong() {
  if (!notifyAction_->isChecked() || isActiveWindow()) return;
  const QString song = playingText(radio_->artist(), radio_->title());
  const QString key = QStringLiteral("%1|%2").arg(radio_->channel()).arg(song);
  if (song.isEmpty() || key == notifiedSong_) return;
  notifiedSong_ = key;
  notifier_->show(song, channelLabel_->text());
}

void RadioWindow::keepSong() {
  if (radio_->channel() < 0 || !radio_->isPowered() || !radio_->isOpen()) return;
  notifySong();
  History::Song song;
  song.channel = radio_->channel();
  const Lineup::Entry* entry = lineup_->entry(song.channel);
  song.channelName = entry && !entry->name.isEmpty() ? entry->name : radio_->channelName();
  song.artist = radio_->artist();
  song.title = radio_->title();
  song.started = songSeenAt_;
  history_->add(song);
  if (historyView_ && historyView_->isVisible()) historyView_->refresh();
}

void RadioWindow::showConnectionState() {
  const QString device = radio_->device().isEmpty() ? picker_->device() : radio_->device();
  QString text;
  QColor dot;
  switch (radio_->connectionState()) {
    case Receiver::Closed:
      text = tr("Not connected");
      dot = palette().color(QPalette::Disabled, QPalette::Text);
      break;
    case Receiver::Opening:
      text = tr("Connecting to %1…").arg(device);
      dot = QColor(0xe0, 0xa0, 0x00);
      break;
    case Receiver::Open:
      text = radio_->isPowered() ? tr("Connected to %1 · receiver on").arg(device)
                                 : tr("Connected to %1 · receiver off").arg(device);
      dot = QColor(0x2c, 0xa0, 0x2c);
      break;
    case Receiver::Lost:
      text = tr("Receiver on %1 lost · waiting for it to return").arg(device);
      dot = QColor(0xd0, 0x30, 0x30);
      break;
    case Receiver::Reconnecting:
      text = tr("Receiver on %1 lost · reconnecting…").arg(device);
      dot = QColor(0xe0, 0xa0, 0x00);
      break;
  }
  stateText_->setText(text);
  const int side = fontMetrics().height() * 2 / 3;
  QPixmap pixmap(side * devicePixelRatio(), side * devicePixelRatio());
  pixmap.setDevicePixelRatio(devicePixelRatio());
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(dot);
  p.drawEllipse(QRectF(0.5, 0.5, side - 1, side - 1));
  p.end();
  stateDot_->setPixmap(pixmap);
}

void RadioWindow::showPower() {
  const bool open = radio_->isOpen();
  const bool powered = open && radio_->isPowered();
  powerButton_->setEnabled(radio_->connectionState() != Receiver::Lost &&
                           radio_->connectionState() != Receiver::Reconnecting);
  powerButton_->setChecked(powered);
  powerButton_->setText(powered ? tr("&Power off") : tr("&Power on"));
  powerButton_->setIcon(glyphIcon(powered ? Glyph::Stop : Glyph::Play, palette()));
  // The list stays usable while off: it shows the line-up kept from the last run.
  numberEdit_->setEnabled(powered);
  tuneButton_->setEnabled(powered);
  muteButton_->setEnabled(powered);
  for (PresetButton* b : presetButtons_) b->setEnabled(powered);
  if (powered && !wasPowered_) {
    // The list is where a listener goes next: the arrow keys and digits work at once.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == powerButton_ || focus->isAncestorOf(picker_) ||
        picker_->isAncestorOf(focus) || focus == picker_)
      list_->setFocus();
  }
  wasPowered_ = powered;
  if (powered) {
    if (!signalTimer_.isActive()) {
      signalTimer_.start();
      radio_->requestSignalQuality();
    }
    progressTimer_.start();
  } else {
    signalTimer_.stop();
    progressTimer_.stop();
    if (!open || !radio_->isPowered()) rewalkTimer_.stop();
    if (radio_->connectionState() == Receiver::Open) clock_.clear();
  }
  showConnectionState();
  showStale();
  showNowPlaying();
  showProgress();
}

void RadioWindow::showStale() {
  const auto state = radio_->connectionState();
  const bool lost = state == Receiver::Lost || state == Receiver::Reconnecting;
  const bool live = state == Receiver::Open && radio_->isPowered();
  for (QLabel* l : {channelLabel_, genreLabel_, artistLabel_, titleLabel_}) l->setEnabled(!lost);
  if (live) return;
  if (lost && !lastLevel_.isEmpty()) {
    // What the receiver said last, greyed and marked, and a break in the plot's lines.
    levelLabel_->setText(tr("%1 (last known)").arg(lastLevel_));
    antennaLabel_->setText(tr("%1 (last known)").arg(lastAntenna_));
    for (QLabel* l : {levelLabel_, antennaLabel_}) l->setEnabled(false);
    for (QLabel* l : sourceLabels_) l->setEnabled(false);
    plot_->addGap(now());
    return;
  }
  if (lost) return;
  // Closed, switched off or on another device: nothing said before holds any more.
  lastLevel_.clear();
  lastAntenna_.clear();
  showSignal(SignalQuality{});
  if (state != Receiver::Open) plot_->clear();
}

void RadioWindow::showNowPlaying() {
  const int channel = radio_->channel();
  const auto state = radio_->connectionState();
  // While lost, what played last stays, greyed; once closed it is gone.
  const bool powered =
      radio_->isPowered() && state != Receiver::Closed && state != Receiver::Opening;
  const Lineup::Entry* entry = lineup_->entry(channel);
  QString name = radio_->channelName();
  QString genre = radio_->genre();
  if (entry && name.isEmpty()) name = entry->name;
  if (entry && genre.isEmpty()) genre = entry->genre;
  if (!powered || channel < 0) {
    if (powered) {
      channelLabel_->setText(tr("No channel tuned"));
      genreLabel_->setText(tr("Pick a channel from the list."));
    } else if (radio_->isOpen()) {
      channelLabel_->setText(tr("Receiver off"));
      genreLabel_->setText(tr("Press Power on to listen."));
    } else {
      channelLabel_->setText(tr("No receiver connected"));
      genreLabel_->setText(tr("Choose the receiver's device above, then press Power on."));
    }
    artistLabel_->clear();
    titleLabel_->clear();
    setWindowTitle(tr("Corvane Radio"));
    if (tray_) tray_->setToolTip(tr("Corvane Radio"));
    showMediaState();
    return;
  }
  channelLabel_->setText(name.isEmpty() ? tr("Channel %1").arg(channel)
                                        : tr("%1  %2").arg(channel).arg(name));
  genreLabel_->setText(genre);
  artistLabel_->setText(radio_->artist());
  titleLabel_->setText(radio_->title());
  setWindowTitle(name.isEmpty() ? tr("Corvane Radio") : tr("%1 – Corvane Radio").arg(name));
  if (tray_) {
    const QString song = playingText(radio_->artist(), radio_->title());
    tray_->setToolTip(song.isEmpty()
                          ? channelLabel_->text()
                          : tr("%1\n%2", "tray: channel, song").arg(channelLabel_->text(), song));
  }
  showMediaState();
}

void RadioWindow::showMediaState() {
  if (!mpris_) return;
  Mpris::NowPlaying now;
  const bool on = radio_->isOpen() && radio_->isPowered();
  now.status = !on                 ? Mpris::Status::Stopped
               : radio_->isMuted() ? Mpris::Status::Paused
                                   : Mpris::Status::Playing;
  now.canTune = on;
  if (on && radio_->channel() >= 0) {
    now.channel = radio_->channel();
    const Lineup::Entry* entry = lineup_->entry(now.channel);
    now.channelName = radio_->channelName();
    if (now.channelName.isEmpty() && entry) now.channelName = entry->name;
    now.artist = radio_->artist();
    now.title = radio_->title();
    now.song = songs_;
    if (clock_.isKnown()) {
      now.lengthSeconds = clock_.duration();
      now.positionSeconds = clock_.elapsedAt(this->now());
    }
  }
  mpris_->update(now);
}

void RadioWindow::setupMpris() {
  mpris_ = new Mpris(this);
  if (!mpris_->start()) {
    // No session bus: the radio works all the same, without the desktop's media keys.
    delete mpris_;
    mpris_ = nullptr;
    return;
  }
  connect(mpris_, &Mpris::nextRequested, this, [this] { tuneBy(1); });
  connect(mpris_, &Mpris::previousRequested, this, [this] { tuneBy(-1); });
  connect(mpris_, &Mpris::playPauseRequested, this, [this] {
    if (!radio_->isPowered())
      powerOn();
    else
      radio_->setMuted(!radio_->isMuted());
  });
  connect(mpris_, &Mpris::playRequested, this, [this] {
    if (!radio_->isPowered())
      powerOn();
    else if (radio_->isMuted())
      radio_->setMuted(false);
  });
  connect(mpris_, &Mpris::pauseRequested, this, [this] {
    if (radio_->isPowered() && !radio_->isMuted()) radio_->setMuted(true);
  });
  connect(mpris_, &Mpris::stopRequested, this, &RadioWindow::powerOff);
  connect(mpris_, &Mpris::raiseRequested, this, [this] {
    showNormal();
    raise();
    activateWindow();
  });
  connect(mpris_, &Mpris::quitRequested, this, &RadioWindow::quit);
  showMediaState();
}

void RadioWindow::tuneBy(int step) {
  const auto& entries = lineup_->entries();
  if (!radio_->isPowered() || entries.isEmpty()) return;
  const int row = lineup_->rowOf(radio_->channel());
  const int count = static_cast<int>(entries.size());
  const int next = row < 0 ? (step > 0 ? 0 : count - 1) : ((row + step) % count + count) % count;
  tune(entries[next].number);
}

void RadioWindow::tuneTyped() {
  digitTimer_.stop();
  bool ok = false;
  const int channel = numberEdit_->text().toInt(&ok);
  numberEdit_->clear();
  // Back to the list, where the arrow keys and the next digits work.
  if (numberEdit_->hasFocus()) list_->setFocus();
  if (ok) tune(channel);
}

void RadioWindow::showProgress() {
  const bool live = radio_->isPowered() && clock_.isKnown();
  if (live && !radio_->isOpen()) {
    // Lost: the song goes on, but nobody says where; keep the last position, greyed.
    progress_->setEnabled(false);
    return;
  }
  if (!live) {
    progress_->setValue(0);
    progress_->setEnabled(false);
    elapsedLabel_->setText(QStringLiteral("–:––"));
    remainingLabel_->setText(QStringLiteral("–:––"));
    showMediaState();
    return;
  }
  const double elapsed = clock_.elapsedAt(now());
  const int duration = clock_.duration();
  const int whole = static_cast<int>(elapsed);
  progress_->setEnabled(true);
  progress_->setValue(static_cast<int>(elapsed * 1000 / duration));
  elapsedLabel_->setText(minutesSeconds(whole));
  remainingLabel_->setText(QStringLiteral("−") + minutesSeconds(duration - whole));
  showMediaState();
}

void RadioWindow::showSignal(const SignalQuality& quality) {
  for (QLabel* l : {levelLabel_, antennaLabel_}) l->setEnabled(true);
  for (QLabel* l : sourceLabels_) l->setEnabled(true);
  if (!quality.valid) {
    levelLabel_->setText(QStringLiteral("–"));
    antennaLabel_->setText(QStringLiteral("–"));
    for (QLabel* l : sourceLabels_) l->setText(QStringLiteral("–"));
    return;
  }
  levelLabel_->setText(quality.signalStatus);
  antennaLabel_->setText(quality.antennaStatus);
  lastLevel_ = quality.signalStatus;
  lastAntenna_ = quality.antennaStatus;
  const std::array<double, SignalPlot::kSeries> percents{quality.sat1Percent, quality.sat2Percent,
                                                         quality.terPercent};
  const QString locks[SignalPlot::kSeries] = {quality.sat1Demod, quality.sat2Demod,
                                              quality.terDemod};
  for (int s = 0; s < SignalPlot::kSeries; ++s) {
    sourceLabels_[s]->setText(tr("%1 %").arg(percents[s], 0, 'f', 0));
    sourceLabels_[s]->setToolTip(tr("Demodulator locked: %1").arg(locks[s]));
  }
  plot_->add(now(), percents);
}

void RadioWindow::showMute() {
  const bool muted = radio_->isMuted();
  muteButton_->setChecked(muted);
  muteButton_->setText(muted ? tr("Muted") : tr("&Mute"));
  muteButton_->setIcon(
      style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
  if (trayMute_) trayMute_->setChecked(muted);
  showMediaState();
}

void RadioWindow::showPresets() {
  for (int slot = 0; slot < kPresetCount; ++slot) {
    PresetButton* button = presetButtons_[slot];
    bool set = false;
    const int channel = settings_.value(QStringLiteral("presets/%1").arg(slot + 1)).toInt(&set);
    if (!set) {
      button->setEmpty();
      button->setToolTip(
          tr("Preset %1 is empty: click to store the channel playing now").arg(slot + 1));
      continue;
    }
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
  QAction* chosen = menu.exec(at);
  if (chosen == store)
    settings_.setValue(key, radio_->channel());
  else if (chosen == forget)
    settings_.remove(key);
  showPresets();
}

void RadioWindow::selectCurrentChannel() {
  const int row = lineup_->rowOf(radio_->channel());
  selecting_ = true;
  const QModelIndex index =
      row >= 0 ? filter_->mapFromSource(lineup_->index(row, 0)) : QModelIndex();
  if (index.isValid()) {
    list_->setCurrentIndex(index);
    list_->scrollTo(index);
  } else {
    list_->clearSelection();
  }
  selecting_ = false;
  showPresets();
}

void RadioWindow::notify(Notice kind, const QString& text, const QString& details) {
  noticeKind_ = kind;
  const bool warning = kind == Notice::Refusal || kind == Notice::Lost;
  banner_->setPalette(bannerPalette(palette(), warning));
  auto* icon = banner_->findChild<QLabel*>(QStringLiteral("noticeIcon"));
  const int side = fontMetrics().height() * 3 / 2;
  icon->setPixmap(
      style()
          ->standardIcon(warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxCritical)
          .pixmap(side, side));
  bannerText_->setText(
      details.isEmpty()
          ? text
          : QStringLiteral("<b>%1</b><br>%2").arg(text.toHtmlEscaped(), details.toHtmlEscaped()));
  retryButton_->setVisible(kind == Notice::NoReceiver);
  banner_->show();
}

void RadioWindow::hideNotice() {
  banner_->hide();
  noticeKind_ = Notice::Error;
}

void RadioWindow::onError(const Error& error) {
  // A device that went away, and the requests dropped with it, say nothing the connection
  // state does not say better.
  if (error.number() == Error::RequestCancelled || error.number() == err::kPortClosed ||
      error.number() == err::kWriteFailed)
    return;
  const auto state = radio_->connectionState();
  if (state == Receiver::Lost || state == Receiver::Reconnecting) return;
  if ((noticeKind_ == Notice::NoReceiver || noticeKind_ == Notice::Lost) && banner_->isVisible())
    return;
  notify(Notice::Error, error.description(), QString());
  bannerText_->setToolTip(error.toString());
}

void RadioWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Glyphs and banners are drawn in the palette's colours: a new palette draws them anew.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    showPower();
    if (banner_ && banner_->isVisible()) {
      const bool warning = noticeKind_ == Notice::Refusal || noticeKind_ == Notice::Lost;
      banner_->setPalette(bannerPalette(palette(), warning));
    }
  }
}

bool RadioWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this && radioKey(static_cast<QKeyEvent*>(event)))
    return true;
  return QMainWindow::eventFilter(watched, event);
}

// M mutes, digits type a channel number that tunes by itself or on Enter, Escape drops it:
// wherever the focus is, except in a text field the listener types into (the device, the
// search), where those keys are text.
bool RadioWindow::radioKey(QKeyEvent* key) {
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  QWidget* focus = QApplication::focusWidget();
  if (!focus || focus->window() != this) return false;
  if (focus == filterEdit_ && key->key() == Qt::Key_Escape) {
    filterEdit_->clear();
    list_->setFocus();
    return true;
  }
  const bool typing = focus != numberEdit_ && (qobject_cast<QLineEdit*>(focus) ||
                                               focus == picker_ || picker_->isAncestorOf(focus));
  if (typing) return false;
  const int k = key->key();
  if (k >= Qt::Key_0 && k <= Qt::Key_9) {
    if (focus == numberEdit_ || !radio_->isPowered()) return false;
    if (!digitTimer_.isActive() || numberEdit_->text().size() >= 3) numberEdit_->clear();
    numberEdit_->setText(numberEdit_->text() + key->text());
    digitTimer_.start();
    return true;
  }
  if ((k == Qt::Key_Return || k == Qt::Key_Enter) && focus != numberEdit_ &&
      digitTimer_.isActive()) {
    tuneTyped();
    return true;
  }
  if (k == Qt::Key_Escape && digitTimer_.isActive()) {
    digitTimer_.stop();
    numberEdit_->clear();
    return true;
  }
  // The number field takes no letters; M there is the radio's key too.
  if (k == Qt::Key_M && focus == numberEdit_) {
    muteButton_->click();
    return true;
  }
  return false;
}

void RadioWindow::quit() {
  quitting_ = true;
  close();
}

void RadioWindow::closeEvent(QCloseEvent* event) {
  // Where the desktop has a tray and the listener chose so, closing only hides the window.
  if (!quitting_ && tray_ && tray_->isVisible() &&
      settings_.value(QStringLiteral("closeToTray"), false).toBool()) {
    event->ignore();
    hide();
    return;
  }
  quitting_ = true;
  if (tray_) tray_->hide();
  settings_.setValue(QStringLiteral("geometry"), saveGeometry());
  settings_.setValue(QStringLiteral("poweredAtExit"), radio_->isPowered());
  QMainWindow::closeEvent(event);
}

// For tests that drive the window from outside: where each named widget and each channel
// row lies on the screen and what it shows, refreshed while the window lives.
void RadioWindow::writeWidgetMap() {
  QSaveFile file(widgetMapPath_);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return;
  QString text;
  // In the screen's pixels, which a scaled window's own coordinates are not.
  const double ratio = devicePixelRatioF();
  const auto line = [&text, ratio](const QString& name, const QRect& r, const QString& shows) {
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
    if (w->objectName().isEmpty() || !w->isVisible()) continue;
    QString shows;
    if (auto* label = qobject_cast<QLabel*>(w)) shows = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
      shows = (button->isChecked() ? QStringLiteral("[on] ") : QStringLiteral("[off] ")) +
              (button->isEnabled() ? QString() : QStringLiteral("[disabled] ")) + button->text();
    if (auto* bar = qobject_cast<QProgressBar*>(w)) shows = QString::number(bar->value());
    if (auto* plot = qobject_cast<SignalPlot*>(w)) shows = QString::number(plot->count());
    if (auto* combo = qobject_cast<QComboBox*>(w)) shows = combo->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) shows = edit->text();
    if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
      shows = QString::number(tree->topLevelItemCount());
      for (int i = 0; i < tree->topLevelItemCount(); ++i)
        shows += QStringLiteral(" | %1 %2")
                     .arg(tree->topLevelItem(i)->text(1), tree->topLevelItem(i)->text(3));
    }
    line(w->objectName(), QRect(w->mapToGlobal(QPoint(0, 0)), w->size()), shows);
  }
  const QHeaderView* header = list_->header();
  for (int column = 0; column < Lineup::ColumnCount; ++column)
    line(QStringLiteral("header%1").arg(column),
         QRect(header->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(column), 0)),
               QSize(header->sectionSize(column), header->height())),
         lineup_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
  for (int row = 0; row < lineup_->rowCount(); ++row) {
    const QRect r =
        list_->visualRect(filter_->mapFromSource(lineup_->index(row, Lineup::NameColumn)));
    if (!r.isValid() || !list_->viewport()->rect().intersects(r)) continue;
    const Lineup::Entry& e = lineup_->entries()[row];
    line(QStringLiteral("row%1").arg(e.number),
         QRect(list_->viewport()->mapToGlobal(r.topLeft()), r.size()),
         lineup_->index(row, Lineup::PlayingColumn).data().toString());
  }
  file.write(text.toUtf8());
  file.commit();
}

}  // namespace corvane::radio
