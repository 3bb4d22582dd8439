// SPDX-License-Identifier: MIT
// What the window shows of the receiver's state.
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
#include <QUrl>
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

// Puts the receiver's state, as radio_ reports it, on the window's labels, buttons, progress bar,
// tray and banner. showPower() is the hub: it sets the controls, then runs showConnectionState(),
// showStale(), showNowPlaying() and showProgress(). Through these, a lost connection keeps the
// last values greyed, while a closed one drops the station and signal texts. showSignal()
// remembers the last words it showed so that showStale() can mark them. Problems take a separate
// path, from notify() through showNotice() to the banner.
QString RadioWindow::remotePlace(const QString& device) {
  const QString d = device.trimmed();
  if (d.startsWith(QLatin1String("unix:"), Qt::CaseInsensitive))
    return tr("shared on this computer");
  if (d.startsWith(QLatin1String("ws://"), Qt::CaseInsensitive) ||
      d.startsWith(QLatin1String("wss://"), Qt::CaseInsensitive)) {
    // host() leaves out the scheme, port and path, so the label stays short; the full address goes
    // into the tooltip.
    const QString host = QUrl(d).host();
    if (!host.isEmpty()) return tr("on %1").arg(host);
  }
  // A local serial device and a network address without a readable host both end here, and the
  // empty result hides the label.
  return {};
}
namespace {
// The clock shows whole seconds: it is drawn again just after the next one begins, and the
// bar (a step a second, smooth over a song of minutes) with it.
constexpr int kProgressLateMs = 20;
}  // namespace

void RadioWindow::showConnectionState() {
  // Before a device has been opened radio_ may have no name to give, so the one chosen in the
  // picker stands in.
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
  // A receiver that is not on a port of this computer's own says where it is.
  const QString place = remotePlace(device);
  place_->setText(place);
  place_->setToolTip(place.isEmpty() ? QString() : device);
  place_->setVisible(!place.isEmpty());
  // The dot is sized in logical pixels from the font: a height of 18 gives 12. At a device pixel
  // ratio of 2 the pixmap is 24 pixels wide, yet the painting below still uses 12, because the
  // ratio is set on the pixmap first.
  const int side = fontMetrics().height() * 2 / 3;
  QPixmap pixmap(side * devicePixelRatio(), side * devicePixelRatio());
  pixmap.setDevicePixelRatio(devicePixelRatio());
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(dot);
  p.drawEllipse(QRectF(0.5, 0.5, side - 1, side - 1));
  // The painter has to let go of the pixmap before the label takes it.
  p.end();
  stateDot_->setPixmap(pixmap);
}

// Call this after any change of connection or power. The calls at the end depend on what is done
// before them: the clock may be cleared here, and showProgress() reads it.
void RadioWindow::showPower() {
  const bool open = radio_->isOpen();
  const bool powered = open && radio_->isPowered();
  // While the connection is lost the receiver returns by itself, so there is nothing to press.
  // Closed leaves the button enabled, since a press is how listening starts.
  powerButton_->setEnabled(radio_->connectionState() != Receiver::Lost &&
                           radio_->connectionState() != Receiver::Reconnecting);
  powerButton_->setChecked(powered);
  powerButton_->setText(powered ? tr("&Power off") : tr("&Power on"));
  // The text is what a press does; a screen reader says what it is and whether it is on.
  powerButton_->setAccessibleName(tr("Power"));
  powerButton_->setAccessibleDescription(powered ? tr("The receiver is on")
                                                 : tr("The receiver is off"));
  powerButton_->setIcon(glyphIcon(powered ? Glyph::Power : Glyph::Play, palette()));
  // The list stays usable while off: it shows the line-up kept from the last run.
  numberEdit_->setEnabled(powered);
  tuneButton_->setEnabled(powered);
  muteButton_->setEnabled(powered);
  for (PresetButton* b : presetButtons_) b->setEnabled(powered);
  // Only the step from off to on moves the focus; wasPowered_ keeps later calls from pulling it
  // back to the list.
  if (powered && !wasPowered_) {
    // The list is where a listener goes next: the arrow keys and digits work at once.
    QWidget* focus = QApplication::focusWidget();
    // Focus is taken only from nowhere, the power button or the picker and its relatives, so
    // someone typing in another field is not interrupted.
    if (!focus || focus == powerButton_ || focus->isAncestorOf(picker_) ||
        picker_->isAncestorOf(focus) || focus == picker_)
      list_->setFocus();
  }
  wasPowered_ = powered;
  if (powered) {
    // The signal's plot is read by looking at it: hidden, nobody does (on a shared receiver
    // the remote then asks only as often as its other clients want).
    radio_->watchSignalQuality(std::chrono::milliseconds(isVisible() ? kSignalPollMs : 0));
  } else {
    progressTimer_.stop();
    if (!open || !radio_->isPowered()) rewalkTimer_.stop();
    // The song position is dropped only when a connected receiver is off. After a loss it is kept,
    // so that showProgress() can leave the last position standing.
    if (radio_->connectionState() == Receiver::Open) clock_.clear();
  }
  showConnectionState();
  showStale();
  showNowPlaying();
  showProgress();
}

// Handles three cases: live values are left alone, lost ones are greyed and marked, and in the
// remaining states they are wiped.
void RadioWindow::showStale() {
  const auto state = radio_->connectionState();
  const bool lost = state == Receiver::Lost || state == Receiver::Reconnecting;
  const bool live = state == Receiver::Open && radio_->isPowered();
  for (QLabel* l : {channelLabel_, genreLabel_, artistLabel_, titleLabel_}) l->setEnabled(!lost);
  if (live) return;
  // Without an earlier reading there is nothing to mark as last known, and the labels stay as they
  // are.
  if (lost && !lastLevel_.isEmpty()) {
    // What the receiver said last, greyed and marked, and a break in the plot's lines.
    levelLabel_->setText(tr("%1 (last known)").arg(lastLevel_));
    antennaLabel_->setText(tr("%1 (last known)").arg(lastAntenna_));
    for (QLabel* l : {levelLabel_, antennaLabel_}) l->setEnabled(false);
    for (QLabel* l : sourceLabels_) l->setEnabled(false);
    // This can run repeatedly during one loss; addGap() ignores a second gap in a row, so the plot
    // gets a single break.
    plot_->addGap(now());
    return;
  }
  if (lost) return;
  // Closed, switched off or on another device: nothing said before holds any more.
  lastLevel_.clear();
  lastAntenna_.clear();
  // Besides replacing the texts, this enables the labels again that a loss had greyed. The
  // remembered words are cleared before it.
  showSignal(SignalQuality{});
  // A receiver that is merely switched off keeps its curve; closing or opening a connection starts
  // an empty one.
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
  // What the receiver itself says wins; the line-up only fills in a name or genre that is still
  // empty. The entry may be null for a channel the line-up does not know.
  if (entry && name.isEmpty()) name = entry->name;
  if (entry && genre.isEmpty()) genre = entry->genre;
  // One of four texts explains why nothing plays: no channel, receiver off, receiver lost, or none
  // connected. The order matters, since each test relies on the ones before it having failed.
  if (!powered || channel < 0) {
    if (powered) {
      channelLabel_->setText(tr("No channel tuned"));
      genreLabel_->setText(tr("Pick a channel from the list."));
    } else if (radio_->isOpen()) {
      channelLabel_->setText(tr("Receiver off"));
      genreLabel_->setText(tr("Press Power on to listen."));
    } else if (state == Receiver::Lost || state == Receiver::Reconnecting) {
      // Nothing to press: the radio comes back by itself.
      channelLabel_->setText(tr("Receiver unplugged"));
      genreLabel_->setText(tr("It plays again by itself when the receiver returns."));
    } else {
      channelLabel_->setText(tr("No receiver connected"));
      genreLabel_->setText(tr("Choose the receiver's device above, then press Power on."));
    }
    // The song of the previous channel or session must not stay beside these messages.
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
    // Both texts go into one arg() call, so a percent sign followed by a digit in a song title is
    // not taken for a placeholder.
    tray_->setToolTip(song.isEmpty()
                          ? channelLabel_->text()
                          : tr("%1\n%2", "tray: channel, song").arg(channelLabel_->text(), song));
  }
  showMediaState();
}

// A known song on a lost receiver freezes, an unknown position shows dashes, and otherwise the
// position is worked out from clock_ and the next redraw is timed.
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
  // Cutting to whole seconds keeps the two labels in step: at 12.3 seconds of 200, elapsed is 12
  // and remaining 188, which add up to the duration.
  const int whole = static_cast<int>(elapsed);
  progress_->setEnabled(true);
  // The bar counts in thousandths of the song, so 12 of 200 seconds gives 60.
  progress_->setValue(whole * 1000 / duration);
  const QString remaining = QStringLiteral("−") + minutesSeconds(duration - whole);
  fitTime(remainingLabel_, remaining);
  fitTime(elapsedLabel_, remaining);
  elapsedLabel_->setText(minutesSeconds(whole));
  remainingLabel_->setText(remaining);
  // At 12.3 seconds the timer below is set to about 720 ms: 700 to the next full second and 20
  // more, so that the redraw does not land just before it and show 12 again.
  showMediaState();
  // Drawn again as the next second begins, while someone can see it and the song goes on.
  if (isVisible() && whole < duration)
    progressTimer_.start(static_cast<int>((whole + 1 - elapsed) * 1000) + kProgressLateMs);
  else
    progressTimer_.stop();
}

// Translates the fixed words a receiver reports. The match is exact, including case, and a word
// not in the table comes back unchanged, so new wording is still shown, untranslated.
QString receiverWord(const QString& word) {
  static const char* const words[] = {
      QT_TRANSLATE_NOOP("ReceiverWords", "None"),
      QT_TRANSLATE_NOOP("ReceiverWords", "Poor"),
      QT_TRANSLATE_NOOP("ReceiverWords", "Good"),
      QT_TRANSLATE_NOOP("ReceiverWords", "Great"),
      QT_TRANSLATE_NOOP("ReceiverWords", "Connected"),
      QT_TRANSLATE_NOOP("ReceiverWords", "Not Connected"),
      QT_TRANSLATE_NOOP("ReceiverWords", "Yes"),
      QT_TRANSLATE_NOOP("ReceiverWords", "No"),
  };
  for (const char* known : words)
    if (word == QLatin1String(known)) return QCoreApplication::translate("ReceiverWords", known);
  return word;
}

void RadioWindow::showSignal(const SignalQuality& quality) {
  // A reading may follow a loss that greyed these labels, so they are enabled before anything
  // else.
  for (QLabel* l : {levelLabel_, antennaLabel_}) l->setEnabled(true);
  for (QLabel* l : sourceLabels_) l->setEnabled(true);
  // An invalid reading shows dashes and returns early, leaving the remembered words and the plot
  // untouched.
  if (!quality.valid) {
    levelLabel_->setText(QStringLiteral("–"));
    antennaLabel_->setText(QStringLiteral("–"));
    for (QLabel* l : sourceLabels_) l->setText(QStringLiteral("–"));
    return;
  }
  levelLabel_->setText(receiverWord(quality.signalStatus));
  antennaLabel_->setText(receiverWord(quality.antennaStatus));
  // The words are stored already translated, ready for showStale() to put into its last known
  // text.
  lastLevel_ = receiverWord(quality.signalStatus);
  lastAntenna_ = receiverWord(quality.antennaStatus);
  // The order, satellite 1, satellite 2, terrestrial, must match SignalPlot's series numbers and
  // sourceLabels_, as one index serves all of them below.
  const std::array<double, SignalPlot::kSeries> percents{quality.sat1Percent, quality.sat2Percent,
                                                         quality.terPercent};
  const QString locks[SignalPlot::kSeries] = {quality.sat1Demod, quality.sat2Demod,
                                              quality.terDemod};
  for (int s = 0; s < SignalPlot::kSeries; ++s) {
    // Rounded to no decimals, so 87.6 reads as 88; the plot gets the unrounded value.
    sourceLabels_[s]->setText(tr("%1 %").arg(percents[s], 0, 'f', 0));
    sourceLabels_[s]->setToolTip(tr("Demodulator locked: %1").arg(receiverWord(locks[s])));
  }
  plot_->add(now(), percents);
}

void RadioWindow::showMute() {
  const bool muted = radio_->isMuted();
  muteButton_->setChecked(muted);
  muteButton_->setText(muted ? tr("Muted") : tr("&Mute"));
  muteButton_->setIcon(glyphIcon(muted ? Glyph::Muted : Glyph::Volume, palette()));
  // The tray and its actions are optional, hence the null check.
  if (trayMute_) trayMute_->setChecked(muted);
  showMediaState();
}

void RadioWindow::selectCurrentChannel() {
  const int row = lineup_->rowOf(radio_->channel());
  // The flag is up while the selection is changed from code, because setCurrentIndex() sends its
  // signals before it returns; it must come down again on both branches.
  selecting_ = true;
  const QModelIndex index =
      row >= 0 ? filter_->mapFromSource(lineup_->index(row, 0)) : QModelIndex();
  // A channel that is missing from the line-up or hidden by the filter has no valid index, and the
  // old selection is cleared rather than left on the wrong row.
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
  // An alert has a banner of its own and leaves the notice fields alone, so hideNotice() does not
  // remove it.
  if (kind == Notice::Alert) {
    alertBanner_->setPalette(bannerPalette(palette(), true));
    alertText_->setText(text);
    alertBanner_->show();
    return;
  }
  noticeKind_ = kind;
  noticeText_ = text;
  noticeDetails_ = details;
  showNotice();
}

// The problem of the moment, and below it those that last until they are over (the history
// that cannot be kept), so that a new problem never sweeps a lasting one away.
void RadioWindow::showNotice() {
  const bool current = !noticeText_.isEmpty();
  if (!current && lastingProblem_.isEmpty()) {
    banner_->hide();
    return;
  }
  // A lasting problem shown alone counts as an error and gets the critical icon, whatever kind the
  // last notice was.
  const Notice kind = current ? noticeKind_ : Notice::Error;
  const bool warning = kind == Notice::Refusal || kind == Notice::Lost;
  banner_->setPalette(bannerPalette(palette(), warning));
  // The banner must contain a label of this name, as the result is used directly.
  auto* icon = banner_->findChild<QLabel*>(QStringLiteral("noticeIcon"));
  const int side = fontMetrics().height() * 3 / 2;
  icon->setPixmap(
      style()
          ->standardIcon(warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxCritical)
          .pixmap(side, side));
  QStringList lines;
  // The texts are escaped because the banner's lines are joined with markup; a stray angle bracket
  // would otherwise be read as a tag.
  if (current)
    lines.push_back(noticeDetails_.isEmpty()
                        ? noticeText_.toHtmlEscaped()
                        : QStringLiteral("<b>%1</b><br>%2")
                              .arg(noticeText_.toHtmlEscaped(), noticeDetails_.toHtmlEscaped()));
  // When the current notice is the lasting problem itself, it is listed once.
  if (!lastingProblem_.isEmpty() && lastingProblem_ != noticeText_)
    lines.push_back(lastingProblem_.toHtmlEscaped());
  bannerText_->setText(lines.join(QStringLiteral("<br>")));
  retryButton_->setVisible(current && kind == Notice::NoReceiver);
  banner_->show();
}

// Clears only the current notice. The banner stays up if a lasting problem remains, since
// showNotice() decides that.
void RadioWindow::hideNotice() {
  noticeKind_ = Notice::Error;
  noticeText_.clear();
  noticeDetails_.clear();
  showNotice();
}

}  // namespace corvane::radio
