// SPDX-License-Identifier: MIT
#pragma once
// The radio's main window.
//
// Everything the window shows comes from the receiver's signals, never from what the window
// asked for: a tune that the receiver refuses leaves the old channel showing, a mute that
// fails leaves the button as the receiver has it, and a device that vanishes shows as lost
// until the receiver layer has reopened it and restored power, channel and monitoring.

#include <QDateTime>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QVector>

#include "app/song_clock.h"

class QAction;
class QLabel;
class QSystemTrayIcon;
class QToolButton;
class QLineEdit;
class QScrollArea;
class QSortFilterProxyModel;
class QSplitter;
class QProgressBar;
class QPushButton;
class QTreeView;
class QFrame;

namespace corvane {
class Receiver;
class Error;
struct SignalQuality;
}  // namespace corvane

namespace corvane::radio {

class History;
class HistoryView;
class Lineup;
class Mpris;
class Notifier;
class PortPicker;
class PresetButton;
class SignalPlot;
class SongAnnouncer;

// The receiver's own words for its signal (level, antenna, lock), in the listener's
// language; a number it gives for a level it has no word for stays a number.
QString receiverWord(const QString& word);

class RadioWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kPresetCount = 6;
  // Signal readings every few seconds fill five minutes with a readable line; asked while the
  // window is shown and the receiver on (on a shared receiver its remote asks once for all).
  static constexpr int kSignalPollMs = 3000;

  explicit RadioWindow(QWidget* parent = nullptr);
  ~RadioWindow() override;

  // Connects to a device at once, as if the listener had picked it.
  void connectTo(const QString& device);
  // The device chosen in an earlier run; empty when none was.
  QString rememberedDevice() const;
  // For a corvane-remote's receiver: the file of its token, and for wss:// one of authorities
  // to trust besides the system's. Empty leaves the Receiver's own default.
  void setRemoteFiles(const QString& tokenFile, const QString& caFile);
  // The receiver was on when the window last closed.
  bool wasPoweredAtExit() const;
  // Powers the receiver on once it is connected.
  void powerOn();
  // Plays `channel` at the next power-up, before the channel played last: a channel asked for
  // on the command line is not overwritten by what the receiver reports while it powers up.
  // On a receiver already on, tunes it.
  void playAtPowerUp(int channel);
  void powerOff();
  // Quits, whatever closing the window is set to do and whether it is shown or hidden.
  void quit();
  void tune(int channel);
  // The channel above or below the current one in the line-up, wrapping around.
  void tuneBy(int step);
  // Favourites: an alert, with an offer to tune, whenever one plays on any channel.
  void favourArtist(const QString& artist);
  void favourSong(const QString& artist, const QString& title);

  // The desktop's media controls, once registered on the session bus.
  Mpris* mpris() const { return mpris_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  enum class Notice { Error, Refusal, NoReceiver, Lost, Alert };

  QWidget* makeHeader();
  QWidget* makeBanner();
  QWidget* makeChannelBrowser();
  QWidget* makeNowPlaying();
  QWidget* makeSignal();
  void connectReceiver();
  void nameControls();

  void openDevice();
  void showConnectionState();
  void showPower();
  void showNowPlaying();
  void showProgress();
  void showSignal(const SignalQuality& quality);
  // Greys what the receiver said last while it is lost; clears it once it is closed.
  void showStale();
  void showMediaState();
  void showPresets();
  // How many channels the list holds, or shows of them, or that it is still finding them.
  void showListStatus();
  void showMute();
  void selectCurrentChannel();
  void notify(Notice kind, const QString& text, const QString& details = {});
  void showNotice();
  void hideNotice();
  void onError(const Error& error);
  void onPlayingChanged();
  void startMonitoring(int channel);
  // A tune that, refused, tries the next channel in the direction of step, while tries last.
  void tune(int channel, int step, int triesLeft);
  bool stepFrom(int channel, int step, int triesLeft);
  void presetClicked(int slot);
  // Tunes a preset's channel; false when the preset is empty.
  bool recallPreset(int slot);
  // The same from the keyboard, which says how to store where there is nothing to recall.
  void recallPresetKey(int slot);
  void storePreset(int slot);
  void presetMenu(int slot, const QPoint& at);
  void writeWidgetMap();
  void clampToScreen();
  QScrollArea* scrollArea() const;
  bool radioKey(QKeyEvent* key);
  void tuneTyped();
  void setupMpris();
  void keepSong();
  void settleSong();
  void notifySong();
  // An action of a bubble (Notifier::Kind) the listener chose on the desktop's notifications.
  void notificationAction(int kind, const QString& key);
  void setupTray();
  void keepForNextRun();
  // Closing hides the window: the listener chose so and a tray is there to bring it back.
  bool closesToTray() const;
  void hideInTray();
  // The tray came or went: without one, a window hidden in it comes back.
  void trayChanged();

  void fetchVisible();
  // An alert for a favourite seen; wait: until the song's whole texts are known.
  void checkAlert(int channel, const QString& artist, const QString& title, bool wait = true);
  void checkAllAlerts();
  std::int64_t now() const { return steady_.elapsed(); }
  // "on HOST" for a receiver a corvane-remote serves on the network, "shared on this computer"
  // for one on its local socket; empty for a device of this computer's own.
  static QString remotePlace(const QString& device);

  Receiver* radio_;
  Lineup* lineup_;
  QSettings settings_;
  int playAtPowerUp_ = -1;  // the channel the next power-up plays, -1: the last one
  SongClock clock_;
  QElapsedTimer steady_;

  PortPicker* picker_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QPushButton* powerButton_ = nullptr;
  QLabel* stateDot_ = nullptr;
  QLabel* stateText_ = nullptr;
  QLabel* place_ = nullptr;  // where a remote's receiver is
  QFrame* banner_ = nullptr;
  QLabel* bannerText_ = nullptr;
  QPushButton* retryButton_ = nullptr;
  QTreeView* list_ = nullptr;
  QLabel* listStatus_ = nullptr;
  QLineEdit* numberEdit_ = nullptr;
  QPushButton* tuneButton_ = nullptr;
  QLabel* channelLabel_ = nullptr;
  QLabel* genreLabel_ = nullptr;
  QLabel* artistLabel_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* elapsedLabel_ = nullptr;
  QLabel* remainingLabel_ = nullptr;
  QPushButton* muteButton_ = nullptr;
  QVector<PresetButton*> presetButtons_;
  QLineEdit* filterEdit_ = nullptr;
  QSortFilterProxyModel* filter_ = nullptr;
  Mpris* mpris_ = nullptr;
  History* history_ = nullptr;
  Notifier* notifier_ = nullptr;
  SongAnnouncer* announcer_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QToolButton* settingsButton_ = nullptr;
  QAction* trayMute_ = nullptr;
  QAction* notifyAction_ = nullptr;
  QAction* closeAction_ = nullptr;
  QString notifiedSong_;
  QPushButton* alertTuneButton_ = nullptr;
  QFrame* alertBanner_ = nullptr;
  QLabel* alertText_ = nullptr;
  // The problem shown now, and one that lasts until it is over.
  QString noticeText_;
  QString noticeDetails_;
  QString lastingProblem_;
  QToolButton* favouriteButton_ = nullptr;
  int alertChannel_ = -1;
  // "channel|artist|title" of the alerts given, so that one song alerts once.
  QSet<QString> alerted_;
  // Channels whose long labels are asked for before their alert is given.
  QSet<int> pendingAlerts_;
  bool quitting_ = false;
  // Hidden by the listener, to the tray.
  bool inTray_ = false;
  QPointer<HistoryView> historyView_;
  QLabel* levelLabel_ = nullptr;
  QLabel* antennaLabel_ = nullptr;
  QVector<QLabel*> sourceLabels_;
  SignalPlot* plot_ = nullptr;

  QTimer progressTimer_;
  QTimer rewalkTimer_;
  QTimer keyTuneTimer_;
  QTimer digitTimer_;
  QTimer historyTimer_;
  QTimer visibleTimer_;
  QDateTime songSeenAt_;
  QTimer widgetMapTimer_;
  QTimer trayTimer_;
  QString widgetMapPath_;

  // The channel the up and down keys have moved to, tuned once they rest.
  int pendingChannel_ = -1;
  // The channel whose song times count: the one last tuned and monitored.
  int monitoredChannel_ = -1;
  int tunedChannel_ = -1;  // from the last tune reply that changed the channel
  // Selecting the current channel in the list must not tune it again.
  bool selecting_ = false;
  // A key on the channel list is being handled: a move of its current row is the listener's.
  bool keyOnList_ = false;
  bool closing_ = false;
  bool powerOnWhenOpen_ = false;
  bool wasPowered_ = false;
  // The first walk after power-up tunes a channel when none is known.
  bool tuneAfterWalk_ = false;
  QString lastArtist_;
  QString lastTitle_;
  Notice noticeKind_ = Notice::Error;
  // What plays once its labels have settled, as the desktop's media controls are told it.
  struct Settled {
    int channel = -1;
    QString channelName;
    QString artist;
    QString title;
    // Counts the songs settled, for each a track id of its own.
    int track = 0;
  };
  Settled settled_;
  // The last reading, kept to be shown greyed while the receiver is lost.
  QString lastLevel_;
  QString lastAntenna_;
};

}  // namespace corvane::radio
