// SPDX-License-Identifier: MIT
// The radio on the desktop: media controls, tray, notifications and the songs heard.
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

#include "app/channel_art.h"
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
#include "app/song_announcer.h"
#include "automation/errors.h"
#include "qt/receiver.h"

namespace corvane::radio {

namespace {
// A tray's host seldom goes: a window whose tray went is back within seconds, and a radio
// hidden in the tray wakes for this only now and then.
constexpr int kTrayCheckMs = 5000;
// The long labels of one channel come within moments when the receiver answers at all.
constexpr int kLongLabelsMs = 5000;
}  // namespace

void RadioWindow::showMediaState() {
  if (!mpris_) return;
  Mpris::NowPlaying now;
  const bool on = radio_->isOpen() && radio_->isPowered();
  now.status = !on                 ? Mpris::Status::Stopped
               : radio_->isMuted() ? Mpris::Status::Paused
                                   : Mpris::Status::Playing;
  now.canTune = on;
  // What plays is told once its labels have settled: the desktop sees one track per song,
  // whole, never the artist of one and the title of the next.
  if (on && radio_->channel() >= 0 && settled_.channel == radio_->channel()) {
    now.channel = settled_.channel;
    now.channelName = settled_.channelName;
    now.artist = settled_.artist;
    now.title = settled_.title;
    now.song = settled_.track;
    const Lineup::Entry* entry = lineup_->entry(settled_.channel);
    now.artUrl = channelArtUrl(settled_.channel,
                               entry && !entry->genre.isEmpty() ? entry->genre : radio_->genre());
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
    // Null is what showMediaState() tests for, so the deleted object must not stay in the pointer.
    mpris_ = nullptr;
    return;
  }
  connect(mpris_, &Mpris::nextRequested, this, [this] { tuneBy(1); });
  connect(mpris_, &Mpris::previousRequested, this, [this] { tuneBy(-1); });
  // A toggle: without power it turns the receiver on and leaves the mute alone, otherwise it flips
  // the mute.
  connect(mpris_, &Mpris::playPauseRequested, this, [this] {
    if (!radio_->isPowered())
      powerOn();
    else
      radio_->setMuted(!radio_->isMuted());
  });
  // Unlike the toggle, a repeated play request leaves an audible receiver as it is.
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

void RadioWindow::setupTray() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("trayMenu"));
  connect(menu->addAction(tr("Ne&xt channel")), &QAction::triggered, this, [this] { tuneBy(1); });
  connect(menu->addAction(tr("Pre&vious channel")), &QAction::triggered, this,
          [this] { tuneBy(-1); });
  // The favourite alerted last, while its alert is on show.
  QAction* tuneAlert = menu->addAction(QString());
  tuneAlert->setObjectName(QStringLiteral("trayTuneAlert"));
  connect(tuneAlert, &QAction::triggered, alertTuneButton_, &QPushButton::click);
  connect(menu, &QMenu::aboutToShow, this, [this, tuneAlert] {
    const Lineup::Entry* entry = lineup_->entry(alertChannel_);
    tuneAlert->setText(entry && !entry->name.isEmpty()
                           ? tr("T&une in to the favourite on %1").arg(entry->name)
                           : tr("T&une in to the favourite"));
    tuneAlert->setVisible(alertChannel_ >= 0 && alertBanner_->isVisibleTo(this));
  });
  tuneAlert->setVisible(false);
  connect(notifier_, &Notifier::actionInvoked, this,
          [this](Notifier::Kind kind, const QString& key) { notificationAction(int(kind), key); });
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
  // Platforms without a desktop have no tray to wait for.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
    closeAction_->setEnabled(false);
    return;
  }
  tray_ = new QSystemTrayIcon(appIcon(), this);
  tray_->setContextMenu(menu);
  tray_->setToolTip(windowTitle());
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r != QSystemTrayIcon::Trigger) return;
    if (isVisible() && !isMinimized()) {
      hideInTray();
    } else {
      showNormal();
      raise();
      activateWindow();
    }
  });
  // A tray's host may end at any time; Qt tells no one but its own icon, so a window hidden in
  // the tray looks now and then whether the tray is still there.
  trayTimer_.setInterval(kTrayCheckMs);
  connect(&trayTimer_, &QTimer::timeout, this, &RadioWindow::trayChanged);
  connect(menu, &QMenu::aboutToShow, this, &RadioWindow::trayChanged);
  tray_->show();
  trayChanged();
}

void RadioWindow::hideInTray() {
  inTray_ = true;
  hide();
  trayTimer_.start();
}

void RadioWindow::trayChanged() {
  const bool available = tray_ && QSystemTrayIcon::isSystemTrayAvailable();
  // With no tray on the desktop, closing quits: there would be no way back to the window.
  closeAction_->setEnabled(available);
  if (!inTray_ || !isHidden()) {
    inTray_ = false;
    trayTimer_.stop();
    return;
  }
  if (!available && !quitting_ && !closing_) {
    inTray_ = false;
    trayTimer_.stop();
    showNormal();
    raise();
    activateWindow();
  }
}

void RadioWindow::notifySong() {
  if (!notifyAction_->isChecked() || isActiveWindow()) return;
  const QString song = playingText(radio_->artist(), radio_->title());
  const QString key = QStringLiteral("%1|%2").arg(radio_->channel()).arg(song);
  if (song.isEmpty() || key == notifiedSong_) return;
  notifiedSong_ = key;
  // "default" is a click on the bubble itself: it shows the window.
  notifier_->show(song, channelLabel_->text(), Notifier::Kind::Song,
                  {QStringLiteral("default"), QString(), QStringLiteral("previous"), tr("Previous"),
                   QStringLiteral("next"), tr("Next"), QStringLiteral("mute"),
                   radio_->isMuted() ? tr("Unmute") : tr("Mute")});
}

void RadioWindow::notificationAction(int kind, const QString& key) {
  if (key == QLatin1String("next")) {
    tuneBy(1);
  } else if (key == QLatin1String("previous")) {
    tuneBy(-1);
  } else if (key == QLatin1String("mute")) {
    muteButton_->click();
  } else if (key == QLatin1String("tune") && kind == int(Notifier::Kind::Alert)) {
    alertTuneButton_->click();
  } else if (key == QLatin1String("default")) {
    showNormal();
    raise();
    activateWindow();
  }
}

void RadioWindow::favourArtist(const QString& artist) {
  QStringList artists = settings_.value(QStringLiteral("favourites/artists")).toStringList();
  if (artist.isEmpty() || artists.contains(artist, Qt::CaseInsensitive)) return;
  artists.push_back(artist);
  settings_.setValue(QStringLiteral("favourites/artists"), artists);
  // A favourite that is playing right now alerts at once, without waiting for the next walk.
  checkAllAlerts();
}

void RadioWindow::favourSong(const QString& artist, const QString& title) {
  QStringList songs = settings_.value(QStringLiteral("favourites/songs")).toStringList();
  // The tab lets checkAlert() split the two again. An empty artist is allowed, and such a
  // favourite matches by title alone.
  const QString song = artist + QLatin1Char('\t') + title;
  if (title.isEmpty() || songs.contains(song, Qt::CaseInsensitive)) return;
  songs.push_back(song);
  settings_.setValue(QStringLiteral("favourites/songs"), songs);
  checkAllAlerts();
}

void RadioWindow::checkAllAlerts() {
  for (const Lineup::Entry& e : lineup_->entries()) checkAlert(e.number, e.artist, e.title);
}

// A favourite seen on a channel: the monitored one at once, the others when the line-up's
// walk passes them (every kRewalkMs, plus the walk itself: about 12 s for 150 channels).
void RadioWindow::checkAlert(int channel, const QString& artist, const QString& title, bool wait) {
  if (artist.isEmpty() && title.isEmpty()) return;
  // The short labels cut both texts: a favourite that starts with what is shown matches.
  const auto same = [](const QString& favourite, const QString& shown) {
    return !shown.isEmpty() && (favourite.startsWith(shown, Qt::CaseInsensitive) ||
                                shown.startsWith(favourite, Qt::CaseInsensitive));
  };
  bool match = false;
  for (const QString& a : settings_.value(QStringLiteral("favourites/artists")).toStringList())
    match = match || same(a, artist);
  for (const QString& s : settings_.value(QStringLiteral("favourites/songs")).toStringList()) {
    const QStringList parts = s.split(QLatin1Char('\t'));
    match = match || (parts.size() == 2 && same(parts[1], title) &&
                      (parts[0].isEmpty() || same(parts[0], artist)));
  }
  if (!match) return;
  const QString key = QStringLiteral("%1|%2|%3").arg(channel).arg(artist.left(16), title.left(16));
  if (alerted_.contains(key)) return;
  // An alert says the song whole: the walk's short labels cut artist and title, so the long
  // ones are asked for first (the channel playing has them once its labels have settled).
  if (wait && channel == radio_->channel() && historyTimer_.isActive()) return;
  if (wait && channel != radio_->channel() && !lineup_->hasLongLabels(channel) &&
      radio_->isOpen() && radio_->isPowered()) {
    if (pendingAlerts_.contains(channel)) return;
    pendingAlerts_.insert(channel);
    lineup_->fetchExtended(radio_, {channel});
    // A receiver that does not answer still gets its alert said, with what is known.
    QTimer::singleShot(kLongLabelsMs, this, [this, channel] {
      if (!pendingAlerts_.remove(channel)) return;
      if (const Lineup::Entry* e = lineup_->entry(channel))
        checkAlert(channel, e->artist, e->title, false);
    });
    return;
  }
  alerted_.insert(key);
  const QString song = playingText(artist, title);
  const Lineup::Entry* entry = lineup_->entry(channel);
  const QString where = entry && !entry->name.isEmpty() ? tr("%1  %2").arg(channel).arg(entry->name)
                                                        : tr("Channel %1").arg(channel);
  if (channel == radio_->channel()) {
    if (!isActiveWindow())
      notifier_->show(tr("A favourite plays: %1").arg(song), where, Notifier::Kind::Alert);
    return;
  }
  alertChannel_ = channel;
  notify(Notice::Alert, tr("A favourite plays on %1: %2").arg(where, song));
  if (!isActiveWindow())
    notifier_->show(tr("A favourite plays: %1").arg(song), where, Notifier::Kind::Alert,
                    {QStringLiteral("tune"), tr("Tune in"), QStringLiteral("default"), QString()});
}

void RadioWindow::settleSong() {
  if (radio_->channel() < 0 || !radio_->isPowered() || !radio_->isOpen()) return;
  const auto sameText = [](const QString& a, const QString& b) {
    return a.startsWith(b) || b.startsWith(a);
  };
  Settled next;
  next.channel = radio_->channel();
  const Lineup::Entry* entry = lineup_->entry(next.channel);
  next.channelName = radio_->channelName();
  if (next.channelName.isEmpty() && entry) next.channelName = entry->name;
  next.artist = radio_->artist();
  next.title = radio_->title();
  // The long labels that follow the short ones are the same song.
  const bool same = next.channel == settled_.channel && sameText(next.artist, settled_.artist) &&
                    sameText(next.title, settled_.title);
  next.track = same ? settled_.track : settled_.track + 1;
  settled_ = next;
  showMediaState();
}

void RadioWindow::keepSong() {
  settleSong();
  if (radio_->channel() >= 0) checkAlert(radio_->channel(), radio_->artist(), radio_->title());
  if (radio_->channel() < 0 || !radio_->isPowered() || !radio_->isOpen()) return;
  notifySong();
  announcer_->songSettled(channelLabel_->text(), playingText(radio_->artist(), radio_->title()));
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

}  // namespace corvane::radio
