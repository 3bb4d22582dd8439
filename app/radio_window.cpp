// SPDX-License-Identifier: MIT
// The window's behaviour: what the listener's actions and the receiver's signals do.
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
#include "app/song_announcer.h"
#include "automation/errors.h"
#include "qt/guarded.h"
#include "qt/receiver.h"

namespace corvane::radio {

namespace {
// What plays on the other channels changes every few minutes.
constexpr int kRewalkMs = lineup::kRewalkMs;
// The up and down keys tune once they rest this long, not on every row passed.
constexpr int kKeyTuneMs = 350;
// Typed digits tune by themselves once the listener stops, as a car radio's keypad does.
constexpr int kDigitTuneMs = 1500;
// The labels of one song arrive within moments of each other.
constexpr int kSongSettledMs = 1000;
// A list being scrolled asks for its rows once it rests.
constexpr int kVisibleSettledMs = 250;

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
  // The panes' own controls take the keyboard; the area around them is no stop of its own.
  scroll->setFocusPolicy(Qt::NoFocus);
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
  announcer_ = new SongAnnouncer(this);
  statusBar()->addPermanentWidget(announcer_->label(), 1);
  place_ = new QLabel(this);
  place_->setObjectName(QStringLiteral("receiverPlace"));
  place_->hide();
  statusBar()->addPermanentWidget(place_);
  statusBar()->setSizeGripEnabled(true);

  connectReceiver();
  connect(radio_, &Receiver::poweredChanged, announcer_, [this] {
    if (!radio_->isPowered()) announcer_->clear();
  });
  // The song of the channel before is not shown beside the next.
  connect(radio_, &Receiver::channelChanged, announcer_->label(), &QLabel::clear);
  history_ = new History(this);
  connect(history_, &History::unavailable, this, [this](const QString& message) {
    lastingProblem_ = message;
    showNotice();
  });
  connect(history_, &History::availableAgain, this, [this] {
    lastingProblem_.clear();
    showNotice();
  });
  // Once the window is up and connecting: a problem with the file is then said where the
  // listener sees it, not swept away by the first connection's notices.
  QTimer::singleShot(0, history_, [this] { history_->open(); });
  auto* quit = new QShortcut(QKeySequence::Quit, this);
  connect(quit, &QShortcut::activated, this, &RadioWindow::quit);
  notifier_ = new Notifier(this);
  setupTray();

  progressTimer_.setSingleShot(true);
  progressTimer_.setTimerType(Qt::PreciseTimer);
  connect(&progressTimer_, &QTimer::timeout, this, &RadioWindow::showProgress);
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
  if (lineup_->load()) showListStatus();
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
  nameControls();
  setupMpris();
}

// What a screen reader says of each control: a name wherever the control shows none, or
// shows a state or an action rather than what it is.
void RadioWindow::nameControls() {
  picker_->setAccessibleName(tr("Receiver's serial device"));
  if (picker_->lineEdit()) picker_->lineEdit()->setAccessibleName(tr("Receiver's serial device"));
  list_->setAccessibleName(tr("Channels"));
  numberEdit_->setAccessibleName(tr("Channel number"));
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    for (QAction* action : edit->actions())
      if (action->objectName() == QLatin1String("_q_qlineeditclearaction")) {
        action->setText(tr("Clear"));
        action->setToolTip(tr("Clear"));
      }
    for (QToolButton* button : edit->findChildren<QToolButton*>())
      if (button->accessibleName().isEmpty()) button->setAccessibleName(tr("Clear"));
  }
  for (QSplitter* splitter : findChildren<QSplitter*>())
    for (int i = 0; i < splitter->count(); ++i)
      if (QWidget* handle = splitter->handle(i)) handle->setAccessibleName(tr("Pane divider"));
}

// The receiver fails its pending requests as it goes, and their handlers reach into this
// window: it must go while the window is still whole, and the handlers must not start more.
RadioWindow::~RadioWindow() {
  closing_ = true;
  qApp->removeEventFilter(this);
  for (QTimer* t : {&progressTimer_, &rewalkTimer_, &keyTuneTimer_, &digitTimer_, &historyTimer_,
                    &visibleTimer_, &widgetMapTimer_, &trayTimer_})
    t->stop();
  lineup_->disconnect(this);
  radio_->disconnect(this);
  delete radio_;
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
    // A channel without labels yet is told once it has settled too.
    if (!historyTimer_.isActive()) songSeenAt_ = QDateTime::currentDateTimeUtc();
    historyTimer_.start();
  });
  connect(radio_, &Receiver::artistChanged, this, &RadioWindow::onPlayingChanged);
  connect(radio_, &Receiver::titleChanged, this, &RadioWindow::onPlayingChanged);
  connect(radio_, &Receiver::mutedChanged, this, &RadioWindow::showMute);
  // The channel the receiver last said it was tuned to, by any hand. A song-time report moves
  // the receiver's own idea of its channel before it is signalled, so it cannot be judged by
  // that.
  connect(radio_, &Receiver::tuned, this, [this](const corvane::TuneReply& reply) {
    if (reply.status == corvane::TuneReply::Changed && reply.channel)
      tunedChannel_ = *reply.channel;
  });
  connect(radio_, &Receiver::monitoredSongTime, this, [this](const SongTime& time) {
    // Reports of the channel monitored before a tune may still be on their way, and a report
    // of the monitored channel after another hand tuned elsewhere is not of the song playing.
    const int playing = tunedChannel_ >= 0 ? tunedChannel_ : radio_->channel();
    if (time.channel != monitoredChannel_ || time.channel != playing) return;
    if (time.elapsed && time.duration)
      clock_.report(*time.elapsed, *time.duration, now());
    else
      clock_.clear();
    showProgress();
  });
  connect(radio_, &Receiver::channelInfoReceived, lineup_, &Lineup::update);
  connect(lineup_, &Lineup::songSeen, this,
          [this](int channel, const QString& artist, const QString& title) {
            checkAlert(channel, artist, title);
          });
  connect(lineup_, &Lineup::longLabelsSeen, this, [this](int channel) {
    if (!pendingAlerts_.remove(channel)) return;
    if (const Lineup::Entry* e = lineup_->entry(channel)) checkAlert(channel, e->artist, e->title);
  });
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
  const auto state = radio_->connectionState();
  if (device == radio_->device() && state != Receiver::Closed) return;
  if (state != Receiver::Closed) {
    radio_->close().then(qt::guarded(this, [this] { openDevice(); }));
    return;
  }
  openDevice();
}

bool RadioWindow::wasPoweredAtExit() const {
  return settings_.value(QStringLiteral("poweredAtExit"), false).toBool();
}

void RadioWindow::setRemoteFiles(const QString& tokenFile, const QString& caFile) {
  if (!tokenFile.isEmpty()) radio_->setTokenFile(tokenFile);
  if (!caFile.isEmpty()) radio_->setCaFile(caFile);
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
      .then(qt::guarded(this,
                        [this, device] {
                          // Only a device that opened is worth coming back to.
                          settings_.setValue(QStringLiteral("device"), device);
                          if (powerOnWhenOpen_) powerOn();
                        }))
      .onFailed(qt::guarded(this, [this, device](const Error& e) {
        powerOnWhenOpen_ = false;
        notify(Notice::NoReceiver, tr("No receiver on %1.").arg(device), e.description());
      }));
}

void RadioWindow::powerOn() {
  if (closing_) return;
  if (!radio_->isOpen()) {
    powerOnWhenOpen_ = true;
    if (radio_->connectionState() == Receiver::Closed) connectTo(picker_->device());
    return;
  }
  powerOnWhenOpen_ = false;
  radio_->powerUp().then(qt::guarded(this, [this](const PowerUpReply& reply) {
    tuneAfterWalk_ = false;
    bool known = playAtPowerUp_ >= 0;
    int channel = known ? playAtPowerUp_ : settings_.value(QStringLiteral("channel")).toInt(&known);
    playAtPowerUp_ = -1;
    if (!known && reply.lastAudioService) channel = reply.lastAudioService->toInt(&known);
    if (known) {
      tuneAfterWalk_ = true;
      tune(channel);
    }
    lineup_->walk(radio_);
    rewalkTimer_.start();
  }));
}

void RadioWindow::playAtPowerUp(int channel) {
  if (radio_->isPowered()) {
    tune(channel);
    return;
  }
  playAtPowerUp_ = channel;
  settings_.setValue(QStringLiteral("channel"), channel);
}

void RadioWindow::powerOff() {
  powerOnWhenOpen_ = false;
  radio_->powerDown();
}

void RadioWindow::tune(int channel) {
  tune(channel, 0, 0);
}

void RadioWindow::tune(int channel, int step, int triesLeft) {
  if (closing_ || channel < 0 || channel > 255) return;
  radio_->tune(channel).then(
      qt::guarded(this, [this, channel, step, triesLeft](const TuneReply& reply) {
        if (reply.status == TuneReply::Changed) {
          lineup_->setRefused(channel, {});
          if (noticeKind_ == Notice::Refusal) hideNotice();
          startMonitoring(reply.channel.value_or(channel));
          return;
        }
        const QString why = refusalText(reply.status);
        lineup_->setRefused(channel, why);
        // Stepping through the line-up goes on past a channel the receiver will not play.
        if (step != 0 && triesLeft > 0 && stepFrom(channel, step, triesLeft - 1)) return;
        notify(Notice::Refusal, refusalSentence(reply.status, channel));
        selectCurrentChannel();
      }));
}

void RadioWindow::tuneBy(int step) {
  if (!radio_->isPowered() || lineup_->entries().isEmpty()) return;
  stepFrom(radio_->channel(), step, static_cast<int>(lineup_->entries().size()));
}

// The next channel from this one, wrapping around the line-up, that the receiver has not
// refused; false when there is none.
bool RadioWindow::stepFrom(int channel, int step, int triesLeft) {
  const auto& entries = lineup_->entries();
  const int count = static_cast<int>(entries.size());
  if (count == 0) return false;
  int row = lineup_->rowOf(channel);
  if (row < 0) row = step > 0 ? count - 1 : 0;
  for (int i = 1; i <= count; ++i) {
    const Lineup::Entry& next = entries[((row + i * step) % count + count) % count];
    if (!next.refusal.isEmpty() || next.number == radio_->channel()) continue;
    tune(next.number, step, triesLeft);
    return true;
  }
  return false;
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

void RadioWindow::startMonitoring(int channel) {
  monitoredChannel_ = channel;
  clock_.clear();
  radio_->monitor(channel);
  radio_->requestExtendedChannelInfo(channel);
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

void RadioWindow::onError(const Error& error) {
  // A device that went away, and the requests dropped with it, say nothing the connection
  // state does not say better.
  if (error.number() == Error::RequestCancelled || error.number() == Error::NotOpen ||
      error.number() == Error::HangUp || error.number() == Error::WriteFailed)
    return;
  const auto state = radio_->connectionState();
  if (state == Receiver::Lost || state == Receiver::Reconnecting) return;
  if ((noticeKind_ == Notice::NoReceiver || noticeKind_ == Notice::Lost) && banner_->isVisible())
    return;
  notify(Notice::Error, error.description(), QString());
  bannerText_->setToolTip(error.toString());
}

bool RadioWindow::eventFilter(QObject* watched, QEvent* event) {
  // What only the window shows is kept up only while it is shown: hidden in the tray, the
  // radio wakes for what plays and nothing else.
  if (watched == this && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
    QTimer::singleShot(0, this, [this] {
      showPower();
      showProgress();
    });
  if (event->type() == QEvent::KeyPress && watched == list_) {
    // The key is handled after this returns; the flag holds until the loop runs again.
    keyOnList_ = true;
    QTimer::singleShot(0, this, [this] { keyOnList_ = false; });
  }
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
  if (!quitting_) keepForNextRun();
  quitting_ = true;
  if (tray_) tray_->hide();
  // A window hidden in the tray was closed already as far as Qt can tell: the last window's
  // closing would never come, so the loop is ended here, whatever is shown.
  hide();
  QCoreApplication::exit(0);
}

void RadioWindow::keepForNextRun() {
  settings_.setValue(QStringLiteral("geometry"), saveGeometry());
  settings_.setValue(QStringLiteral("poweredAtExit"), radio_->isPowered());
  settings_.sync();
}

bool RadioWindow::closesToTray() const {
  return tray_ && QSystemTrayIcon::isSystemTrayAvailable() &&
         settings_.value(QStringLiteral("closeToTray"), false).toBool();
}

void RadioWindow::closeEvent(QCloseEvent* event) {
  // Where the desktop has a tray and the listener chose so, closing only hides the window.
  if (!quitting_ && closesToTray()) {
    event->ignore();
    hideInTray();
    return;
  }
  event->accept();
  quit();
}

}  // namespace corvane::radio
