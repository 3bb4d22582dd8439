// SPDX-License-Identifier: MIT
#pragma once
/// @file
/// corvane::Receiver: the Qt-native API over one XMControl.
///
/// The control speaks automation: calls by dispatch id with arguments by reference, and one
/// event callback with positional values where −1 means "not available". A Receiver turns that
/// into what a Qt developer expects: methods with value parameters and real defaults, typed
/// signals, properties with change signals, futures for replies with deadlines, one error
/// signal, a thread of its own, and reconnection when the device comes back.
///
/// It includes the rest of the Qt layer's API: the error type (<corvane/qt/error.h>) and the
/// value types of the replies (<corvane/qt/replies.h>).
///
/// **Stability.** Everything declared in these headers is the stable API of the Qt layer:
/// names, signatures, enum values and error numbers stay as they are. Later versions only
/// add; a name that is replaced stays, deprecated, for one release. The reply types are
/// frozen structs (see <corvane/qt/replies.h>).

#include <QFlags>
#include <QFuture>
#include <QMetaType>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "automation/export.h"
#include "qt/device_info.h"
#include "qt/error.h"
#include "qt/replies.h"

namespace corvane {

class Component;
class EventSink;
class ReceiverPrivate;

/// @brief A receiver on one serial device.
///
/// A Receiver owns one XMControl created by its ProgID "Corvane.XMControl" through the
/// component host; it never links libCorvane. The control keeps its module state per thread,
/// so each Receiver runs its control on a thread of its own. Several Receivers on several
/// devices work side by side in one process.
///
/// Tune and print what plays:
/// @code
/// corvane::Receiver radio;
/// radio.setDevice("/dev/ttyUSB0");
/// QObject::connect(&radio, &corvane::Receiver::titleChanged, [&] {
///   qInfo() << radio.artist() << "-" << radio.title();
/// });
/// QObject::connect(&radio, &corvane::Receiver::errorOccurred,
///                  [](const corvane::Error& e) { qWarning() << e.toString(); });
/// radio.open();
/// radio.powerUp();
/// radio.tune(7);
/// radio.monitor(7);
/// @endcode
///
/// **Requests and replies.** Each request writes its command (one frame; powerUp() with
/// compatibility bytes writes eleven byte strings first) and returns at once. A request the
/// receiver answers returns a QFuture of its typed reply. The receiver's replies carry no
/// request number, so a reply is matched by what it carries:
/// - tune(): a changed channel's reply fulfils only a request for that channel; a refusal,
///   which names no channel, goes by age.
/// - requestChannelInfo(): the reply names its channel and fulfils only a request for it; with
///   `next`, a request whose channel it follows in the receiver's order (wrapping at 255),
///   the nearest of them.
/// - monitor(): the reply names its channel and fulfils only a request for it.
/// - setMuted(): the reply reports the state and fulfils only a request for that state.
/// - every other reply carries nothing to match by and goes by age.
///
/// A request whose deadline passes fails with Error::ReplyTimeout and stays behind to take
/// its late reply, which is dropped, never given to a newer request (a reply naming what a
/// newer request asked, the same answer, goes to it). Going by age, a reply that may be
/// either such a late one or a newer request's own is held for the newer one: should a second
/// reply come before its deadline, that is its own; otherwise the one held fulfils it at its
/// deadline. So a lost reply costs its own request and no other, at the price of the next one
/// of its kind waiting out its deadline. At most eight late replies per kind are waited for;
/// closing, losing or opening the port forgets them.
///
/// **Order.** For each reply, as Qt's own classes do: first the properties it moves are
/// updated, with their change signals; then the event's signal (tuned(), muteSet(), …); then
/// the request's future is fulfilled, so that its continuation (and a QML callback) sees the
/// new state.
///
/// **Errors.** Every failure, of a call or reported by the control, is given to
/// errorOccurred once, and error() keeps the last. A failed request's future fails with the
/// same Error. A request while the receiver is not open (Closed, Lost or Reconnecting) fails
/// at once with Error::NotOpen and writes nothing; requests made while open() is under way
/// wait for it, and fail with Error::RequestCancelled if it fails. close(), a lost port, and
/// the Receiver's destruction cancel what waits with Error::RequestCancelled, reported the
/// same way every time. Nothing throws.
///
/// **Threads.** Every call, property read and connection is for the thread that owns the
/// Receiver (the one that created it, or the one moveToThread() gave it). A call from another
/// thread does nothing: its future fails at once with Error::WrongThread, which
/// errorOccurred reports on the owner's thread. Signals, and continuations attached to a
/// future without a context object, run on the owner's thread; with a context object
/// (`future.then(this, …)`), on that object's thread. Replies reach a future through the
/// owner's event loop, so blocking on one there (QFuture::waitForFinished(), result()) cannot
/// be served: it is unsupported, and such a wait ends after the request's deadline and about
/// a second more with Error::OwnerThreadBlocked rather than hanging. Wait with a
/// continuation, QFutureWatcher or a nested event loop instead; another thread may block.
/// Do not give the Receiver itself (or an object that may die before it) as a continuation's
/// context: the futures still waiting fail after the Receiver is gone, and a debug Qt 6.4
/// asserts on a continuation whose context died. Attach it without a context and check a
/// QPointer to its owner inside it: `future.then([owner = QPointer(this)](auto r) { if
/// (owner) … })`.
///
/// **State.** The properties follow what the receiver reports. When the port closes or is
/// lost, powered, the labels, the song's times and signalQuality are reset at once (false,
/// empty, NoChannel, 0, an invalid report): what they showed is stale. radioId stays: it
/// names the radio, not its state. After a reconnect the Receiver issues again the power-up,
/// tune, mute and monitoring that were in effect, and the properties fill in as the receiver
/// answers. A device that is back but does not open (another program took it) is told through
/// errorOccurred, once for each reason, while the Receiver goes on trying.
///
/// **Absent values.** What the receiver marks as not available is an empty std::optional in
/// C++ and an invalid QVariant (undefined) in QML; an absent label leaves the text properties
/// empty.
///
/// **Standard.** This header compiles as C++17 and later, as Qt 6 itself asks.
class CORVANE_EXPORT Receiver : public QObject {
  Q_OBJECT
  /// @brief The device: a path (/dev/ttyUSB0, /dev/serial/by-id/…, a simulator's link), a
  /// port number as text ("2": the control's own mapping of port 2), or a receiver that
  /// corvane-remote serves: unix:PATH (its local socket), ws://HOST[:PORT] or
  /// wss://HOST[:PORT]. Takes effect at the next open(); a string of another scheme is refused
  /// there. Over a remote, open() and close() connect and disconnect, never touching the
  /// remote's port, and what other clients do to the receiver shows here as if asked.
  Q_PROPERTY(QString device READ device WRITE setDevice NOTIFY deviceChanged)
  /// @brief The file holding the token of a corvane-remote that requires one: read at each
  /// open(), readable by its owner only, never logged. Default: the environment's
  /// CORVANE_TOKEN_FILE.
  Q_PROPERTY(QString tokenFile READ tokenFile WRITE setTokenFile NOTIFY tokenFileChanged)
  /// @brief For wss://: a file of PEM certificates of the authorities to trust besides the
  /// system's (a private authority); read at each open(). The host name is checked either way.
  Q_PROPERTY(QString caFile READ caFile WRITE setCaFile NOTIFY caFileChanged)
  /// @brief Where the connection stands.
  Q_PROPERTY(ConnectionState connectionState READ connectionState NOTIFY connectionStateChanged)
  /// @brief Declarative use: true opens the device, powers the receiver up, tunes `channel`
  /// when one was set and monitors it; false closes. Follows open() and close().
  Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
  /// @brief Reopen the device when it comes back after it vanished, and restore power, channel,
  /// mute and monitoring. Off by default.
  Q_PROPERTY(
      bool autoReconnect READ autoReconnect WRITE setAutoReconnect NOTIFY autoReconnectChanged)
  /// @brief How long a request waits for its reply, in milliseconds (default
  /// DefaultReplyTimeout).
  Q_PROPERTY(int replyTimeout READ replyTimeout WRITE setReplyTimeout NOTIFY replyTimeoutChanged)
  /// @brief The receiver reported that it powered up, and not yet that it powered down; false
  /// once the port closes or is lost.
  Q_PROPERTY(bool powered READ isPowered NOTIFY poweredChanged)
  /// @brief The channel the receiver reported last; NoChannel before any. Setting it tunes
  /// (while active, also monitors); set before the receiver is open, it is tuned once active
  /// opens it.
  Q_PROPERTY(int channel READ channel WRITE setChannel NOTIFY channelChanged)
  /// @brief Name of the current channel.
  Q_PROPERTY(QString channelName READ channelName NOTIFY channelNameChanged)
  /// @brief Genre of the current channel.
  Q_PROPERTY(QString genre READ genre NOTIFY genreChanged)
  /// @brief Artist playing on the current channel (the extended one when the receiver sends it
  /// for this channel).
  Q_PROPERTY(QString artist READ artist NOTIFY artistChanged)
  /// @brief Title playing on the current channel (the extended one when the receiver sends it
  /// for this channel).
  Q_PROPERTY(QString title READ title NOTIFY titleChanged)
  /// @brief The receiver reported its audio muted. Setting it mutes or unmutes (setMuted(),
  /// failures go to errorOccurred); set before the receiver is open, it is applied once active
  /// opens it and has powered up, as channel is.
  Q_PROPERTY(bool muted READ isMuted WRITE writeMuted NOTIFY mutedChanged)
  /// @brief The radio's identifier, from its last radio-ID or power-up reply.
  Q_PROPERTY(QString radioId READ radioId NOTIFY radioIdChanged)
  /// @brief A song time of the current channel is known.
  Q_PROPERTY(bool songTimeKnown READ isSongTimeKnown NOTIFY songTimeChanged)
  /// @brief Clock time (hh:mm:ss) of the song's last time report, which the control takes as
  /// its start; empty when unknown.
  Q_PROPERTY(QString songStartTime READ songStartTime NOTIFY songTimeChanged)
  /// @brief Clock time (hh:mm:ss) the current song ends; empty when unknown.
  Q_PROPERTY(QString songEndTime READ songEndTime NOTIFY songTimeChanged)
  /// @brief The song's length in seconds, as its last time report gave it; 0 when unknown.
  Q_PROPERTY(int songLengthSeconds READ songLengthSeconds NOTIFY songTimeChanged)
  /// @brief Seconds from songStartTime to songEndTime as the control stores them: what was
  /// left of the song at its last time report, not its length (see songLengthSeconds); 0 when
  /// unknown. Also songSecondsLeftAtReport.
  Q_PROPERTY(int songTotalSeconds READ songTotalSeconds NOTIFY songTimeChanged)
  /// @brief Seconds played, from the last song-time report and the clock; 0 when unknown.
  Q_PROPERTY(int songElapsedSeconds READ songElapsedSeconds NOTIFY songProgressChanged)
  /// @brief Seconds left, from the last song-time report and the clock; 0 when unknown.
  Q_PROPERTY(int songRemainingSeconds READ songRemainingSeconds NOTIFY songProgressChanged)
  /// @brief Percent played, 0–100, from the last song-time report and the clock.
  Q_PROPERTY(double songProgressPercent READ songProgressPercent NOTIFY songProgressChanged)
  /// @brief The last signal report; not valid before the first, nor after the port closed.
  Q_PROPERTY(corvane::SignalQuality signalQuality READ signalQuality NOTIFY signalQualityChanged)
  /// @brief The last failure reported through errorOccurred; number 0 before any and after
  /// clearError().
  Q_PROPERTY(corvane::Error error READ error NOTIFY errorChanged)
  /// @brief The last failure in words ("number: description (source)"); empty before any.
  Q_PROPERTY(QString errorString READ errorString NOTIFY errorChanged)

 public:
  /// @brief Where the connection stands.
  enum ConnectionState {
    Closed,        ///< not open
    Opening,       ///< open() is under way
    Open,          ///< the port is open
    Lost,          ///< the device vanished or the receiver went deaf; reopening is not yet due
    Reconnecting,  ///< waiting for the device to return, then reopening and restoring
  };
  Q_ENUM(ConnectionState)

  /// @brief Whether power-up first sends the receiver's compatibility byte strings.
  enum class CompatibilityBytes {
    SendCompatibilityBytes,  ///< send them first (the control's default)
    SkipCompatibilityBytes,  ///< only the power-up frame
#ifndef Q_MOC_RUN
    Send Q_DECL_ENUMERATOR_DEPRECATED_X("use SendCompatibilityBytes") = SendCompatibilityBytes,
    Skip Q_DECL_ENUMERATOR_DEPRECATED_X("use SkipCompatibilityBytes") = SkipCompatibilityBytes,
#endif
  };
  Q_ENUM(CompatibilityBytes)
  /// @brief Whether power-down leaves the receiver in power-save.
  enum class PowerSave {
    PowerSaveOn,   ///< power-save (the control's default)
    PowerSaveOff,  ///< fully down
#ifndef Q_MOC_RUN
    On Q_DECL_ENUMERATOR_DEPRECATED_X("use PowerSaveOn") = PowerSaveOn,
    Off Q_DECL_ENUMERATOR_DEPRECATED_X("use PowerSaveOff") = PowerSaveOff,
#endif
  };
  Q_ENUM(PowerSave)
  /// @brief Whether sendCommand() wraps the bytes in the receiver's frame.
  enum class Framing { Framed, Unframed };
  Q_ENUM(Framing)
  /// @brief The label groups monitor() asks the receiver to report.
  enum MonitorLabel {
    ServiceLabels = 0x1,       ///< the control's Service option
    ProgramLabels = 0x2,       ///< the control's Program option
    InfoLabels = 0x4,          ///< the control's Info option
    ExtendedInfoLabels = 0x8,  ///< the control's Extended_Info option
    AllLabels = 0xF,           ///< every group (the control's default)
  };
  /// @brief A set of MonitorLabel values.
  Q_DECLARE_FLAGS(MonitorLabels, MonitorLabel)
  Q_FLAG(MonitorLabels)

  /// @brief The channel property before the receiver has reported one (in QML,
  /// Receiver.NoChannel).
  static constexpr int NoChannel = -1;
  /// @brief The default of replyTimeout, in milliseconds (in QML,
  /// Receiver.DefaultReplyTimeout).
  ///
  /// At 9600 baud a byte takes 1.04 ms on the wire. The longest exchange is a power-up: 12
  /// writes of 79 bytes (82 ms) and a reply of 33 bytes (34 ms). The longest replies, channel
  /// information and extended channel information, are 79 and 80 bytes (83 ms). A monitored
  /// channel may have up to six label reports of up to 80 bytes queued ahead of a reply
  /// (500 ms). Two seconds cover the worst of these with room for the receiver's own work,
  /// and still tell a silent receiver quickly.
  static constexpr int DefaultReplyTimeout = 2000;
  /// @brief DefaultReplyTimeout by its former name.
  /// @deprecated Use DefaultReplyTimeout; this name goes in the next release.
  [[deprecated("use DefaultReplyTimeout")]] static constexpr int kDefaultReplyTimeout =
      DefaultReplyTimeout;

  /// @brief Creates the control on a thread of its own. A failure to create it is reported
  /// through errorOccurred (Error::CannotCreateControl) once the event loop runs.
  /// @param parent the QObject parent
  explicit Receiver(QObject* parent = nullptr);
  /// @brief Closes the port and stops the control's thread. What waits is cancelled with
  /// Error::RequestCancelled, reported through errorOccurred while the Receiver is still
  /// whole; the futures fail on the owner's next turn of its event loop, after the Receiver
  /// is gone, so no continuation runs inside this destructor.
  ~Receiver() override;

  /// @brief The devices this computer offers now, for a host to offer in turn: each serial
  /// device present (its path, its /dev/serial/by-id link, what the system tells of it, and
  /// whether a program holds it, and which), then the local socket of a running corvane-remote
  /// (`/run/corvane/remote.sock` of its socket unit, or `$XDG_RUNTIME_DIR/corvane/remote.sock`)
  /// when it answers, as a shared device `unix:PATH`. Callable from any thread; reads the
  /// system's tables, so call it when a list is about to be shown rather than on a timer.
  /// @return the devices, serial ones first, ordered by path
  static QList<corvane::DeviceInfo> availableDevices();

  /// @name Properties
  ///@{

  QString device() const;  ///< @return the device property
  /// @brief Sets the device property; used by the next open().
  /// @param device the device: a path, a port number as text, or a remote's address
  void setDevice(const QString& device);
  QString tokenFile() const;  ///< @return the tokenFile property
  /// @brief Sets the tokenFile property; read at open().
  /// @param path the token file's path; empty for none
  void setTokenFile(const QString& path);
  QString caFile() const;  ///< @return the caFile property
  /// @brief Sets the caFile property; read at open().
  /// @param path the PEM file's path; empty for the system's authorities alone
  void setCaFile(const QString& path);
  ConnectionState connectionState() const;  ///< @return the connectionState property
  /// @brief connectionState() is Open.
  /// @return whether it is
  bool isOpen() const;
  bool isActive() const;  ///< @return the active property
  /// @brief Sets the active property: opens or closes.
  /// @param active true opens (and powers up, tunes, monitors), false closes
  void setActive(bool active);
  bool autoReconnect() const;  ///< @return the autoReconnect property
  /// @brief Sets the autoReconnect property.
  /// @param on whether to reopen and restore when the device comes back
  void setAutoReconnect(bool on);
  int replyTimeout() const;  ///< @return the replyTimeout property, in milliseconds
  /// @brief Takes effect for later requests; values below 1 ms are refused at the call:
  /// error() holds Error::InvalidArgument when it returns, and errorOccurred has been emitted.
  /// @param milliseconds the new deadline, at least 1
  void setReplyTimeout(int milliseconds);
  bool isPowered() const;  ///< @return the powered property
  int channel() const;     ///< @return the channel property
  /// @brief Tunes @p channel (tune() with its defaults; failures go to errorOccurred); while
  /// active, monitors it too. Before the receiver is open, kept for setActive(true). A channel
  /// outside 0-255 is refused at the call, open or not, with one Error::InvalidArgument.
  /// @param channel the channel to tune, 0-255
  void setChannel(int channel);
  QString channelName() const;    ///< @return the channelName property
  QString genre() const;          ///< @return the genre property
  QString artist() const;         ///< @return the artist property
  QString title() const;          ///< @return the title property
  bool isMuted() const;           ///< @return the muted property
  QString radioId() const;        ///< @return the radioId property
  bool isSongTimeKnown() const;   ///< @return the songTimeKnown property
  QString songStartTime() const;  ///< @return the songStartTime property
  QString songEndTime() const;    ///< @return the songEndTime property
  int songLengthSeconds() const;  ///< @return the songLengthSeconds property
  int songTotalSeconds() const;   ///< @return the songTotalSeconds property
  /// @brief songTotalSeconds by what it is: seconds left at the last song-time report.
  /// @return songTotalSeconds()
  int songSecondsLeftAtReport() const {
    return songTotalSeconds();
  }
  int songElapsedSeconds() const;       ///< @return the songElapsedSeconds property
  int songRemainingSeconds() const;     ///< @return the songRemainingSeconds property
  double songProgressPercent() const;   ///< @return the songProgressPercent property
  SignalQuality signalQuality() const;  ///< @return the signalQuality property
  Error error() const;                  ///< @return the error property
  QString errorString() const;          ///< @return the errorString property
  /// @brief Forgets the last failure: error() has number 0 and errorString() is empty.
  Q_INVOKABLE void clearError();
  ///@}

  /// @name Connection
  ///@{

  /// @brief Opens the device (InitializeXM); writes nothing. Fulfilled once the port is open.
  /// Fails with InvalidArgument (no device set), DeviceNotFound, PermissionDenied,
  /// DeviceInUse, OpenFailed, DeviceRefusedSettings or InvalidPortNumber (as the serial port
  /// reports it, with its description), or CannotCreateControl. A device that is a port
  /// number below 1 (or beyond 32767) fails at once with InvalidPortNumber and opens nothing.
  /// Opening an open Receiver reopens it.
  /// @return fulfilled once open, or failed with why not
  QFuture<void> open();
  /// @brief Closes the port (CloseXM); writes nothing. Stops reconnecting and forgets what a
  /// reconnect would restore; cancels what waits (RequestCancelled) and resets the state (see
  /// State above). Fulfilled once the port is closed.
  /// @return fulfilled once closed
  QFuture<void> close();
  ///@}

  /// @name Requests
  /// Each writes one frame, unless said otherwise. Each fails with InvalidArgument for a bad
  /// argument (nothing written), NotOpen when the receiver is not open (nothing written),
  /// WriteFailed for a failed write, ReplyTimeout when no reply comes within replyTimeout (or
  /// the @p timeout of the overload that takes one), RequestCancelled when closed, lost or
  /// destroyed first, and WrongThread from another thread. The option bytes are passed to
  /// the receiver as they are; the defaults are the control's own.
  ///@{

  /// @brief Powers the receiver up (PowerUpXM): eleven compatibility byte strings first
  /// unless skipped, then the power-up frame. Waits for respPoweredOn.
  /// @param channelLabelSize, categoryLabelSize, artistTitleSize how many characters the
  /// receiver puts in each channel-name, genre and artist/title label, 0–255
  /// @param radioType the kind of radio the host says it is, 0–255 (1: the control's default)
  /// @param compatibility whether the compatibility byte strings go first
  /// @return the receiver's answer
  QFuture<corvane::PowerUpReply> powerUp(
      int channelLabelSize = 16, int categoryLabelSize = 16, int artistTitleSize = 16,
      int radioType = 1,
      CompatibilityBytes compatibility = CompatibilityBytes::SendCompatibilityBytes);
  /// @brief Powers the receiver down (PowerDownXM). Waits for respPoweredOff.
  /// @param powerSave whether the receiver stays in power-save
  /// @return fulfilled once the receiver reported it powered down
  QFuture<void> powerDown(PowerSave powerSave = PowerSave::PowerSaveOn);
  /// @brief Changes the channel (ChangeChannelXM). Waits for respChannelChanged. A refused
  /// change is a reply, not an error: see TuneReply::status.
  /// @param channel 0–255
  /// @param method how the receiver selects: 2 (the default) by channel number
  /// @param audioData, programType, routing the command's remaining option bytes, 0–255,
  /// passed on as they are (0, 0 and 1 by default)
  /// @return the receiver's answer, a change or a refusal
  QFuture<corvane::TuneReply> tune(int channel, int method = 2, int audioData = 0,
                                   int programType = 0, int routing = 1);
  /// @brief Mutes or unmutes the audio (SetMuteXM). Waits for respMuteSet and gives its state.
  /// @param muted true mutes, false unmutes
  /// @return the state the receiver reports
  QFuture<bool> setMuted(bool muted);
  /// @brief Asks for a channel's labels (GetChannelInformationXM). Waits for respChannelInfo.
  /// @param channel 0–255
  /// @param next ask for the channel after @p channel instead
  /// @param programType the option byte, 0–255
  /// @return the labels of the channel the reply names
  QFuture<corvane::ChannelInfo> requestChannelInfo(int channel, bool next = false,
                                                   int programType = 0);
  /// @brief Asks for a channel's long artist and title (GetExtendedChannelInformationXM).
  /// Waits for respExtendedChannelInfo.
  /// @param channel 0–255
  /// @return the long artist and title
  QFuture<corvane::ExtendedChannelInfo> requestExtendedChannelInfo(int channel);
  /// @brief Asks the receiver to report label changes of a channel (MonitorLabelChangeXM).
  /// Waits for respLabelChangeMonitored and gives its channel. Monitoring stays in effect
  /// across a reconnect.
  /// @param channel 0–255
  /// @param labels the label groups to report; none stops the reports
  /// @return the channel the receiver confirms
  QFuture<int> monitor(int channel, MonitorLabels labels = AllLabels);
  /// @brief Asks for the radio's identifier (GetRadioIDXM). Waits for respRadioID.
  /// @return the radio's identifier
  QFuture<QString> requestRadioId();
  /// @brief Asks for the chipset's versions (GetChipsetInformation). Waits for
  /// respGetChipsetInfo.
  /// @return the versions
  QFuture<corvane::ChipsetInfo> requestChipsetInfo();
  /// @brief Asks for a signal report (GetSignalInformationXM). Waits for
  /// respExtendedSignalQuality.
  /// @return the report
  QFuture<corvane::SignalQuality> requestSignalQuality();
  /// @brief The channel line-up, in channel order: each channel's number, name, genre and
  /// short artist and title. On a corvane-remote's receiver it is the line-up the remote keeps
  /// for all its clients (walked once when the receiver powers up, and now and then again), as
  /// soon as the remote has one: nothing is written. On a device of its own it is a walk: the
  /// channel after 0, then after each answer, one requestChannelInfo() at a time, until the
  /// answers wrap around; several callers during one walk share it. Fails as
  /// requestChannelInfo() does, or with RequestCancelled when the connection ends first.
  /// lineupChanged() tells of a different line-up later.
  /// @return the channels, in channel order
  QFuture<QList<corvane::ChannelInfo>> lineup();
  /// @brief Keeps signalQuality up to date: a signal report every @p interval while powered
  /// (at least a second apart); zero, the default, stops. On a corvane-remote's receiver the
  /// remote asks once for all its clients, as often as the most eager of them wants, and every
  /// client hears each report (signalQualityReceived).
  /// @param interval how often to ask; zero stops
  void watchSignalQuality(std::chrono::milliseconds interval);
  /// @brief The interval watchSignalQuality() set.
  /// @return the interval; zero while the signal is not watched
  std::chrono::milliseconds signalQualityInterval() const;
  /// @brief Writes a command given as hex text ("74 00 01"): pieces of hex digits separated
  /// by spaces, each 0–255. Framed, it is the payload (SendCommand); unframed, the bytes go
  /// out as they are (SendRawCommandWithOutHeadAndTailAsHex). Fulfilled once written; waits
  /// for no reply (watch the typed signals or rawFrameReceived).
  /// @param hex the bytes as hex text
  /// @param framing whether the receiver's frame goes around them
  /// @return fulfilled once written
  QFuture<void> sendCommand(const QString& hex, Framing framing = Framing::Framed);
  /// @brief The control's progress report (GetProgressInformation), from the song times it
  /// stores; no command is written, and it works while not open.
  /// @param lowestToRegister song lengths up to this many seconds give no seconds left or
  /// percentage
  /// @return the report
  QFuture<corvane::ProgressInfo> requestProgressInfo(int lowestToRegister = 100);
  ///@}

  /// @name Requests with a deadline of their own
  /// As above, each waiting at most @p timeout for its reply instead of replyTimeout.
  ///@{

  /// @brief powerUp(), waiting at most @p timeout.
  /// @param timeout the longest wait for the reply
  /// @param channelLabelSize, categoryLabelSize, artistTitleSize, radioType, compatibility as
  /// powerUp() takes them
  /// @return the receiver's answer
  QFuture<corvane::PowerUpReply> powerUp(
      std::chrono::milliseconds timeout, int channelLabelSize = 16, int categoryLabelSize = 16,
      int artistTitleSize = 16, int radioType = 1,
      CompatibilityBytes compatibility = CompatibilityBytes::SendCompatibilityBytes);
  /// @brief powerDown(), waiting at most @p timeout.
  /// @param timeout the longest wait for the reply
  /// @param powerSave as powerDown() takes it
  /// @return fulfilled once the receiver reported it powered down
  QFuture<void> powerDown(std::chrono::milliseconds timeout,
                          PowerSave powerSave = PowerSave::PowerSaveOn);
  /// @brief tune(), waiting at most @p timeout.
  /// @param timeout the longest wait for the reply
  /// @param channel, method, audioData, programType, routing as tune() takes them
  /// @return the receiver's answer
  QFuture<corvane::TuneReply> tune(std::chrono::milliseconds timeout, int channel, int method = 2,
                                   int audioData = 0, int programType = 0, int routing = 1);
  /// @brief setMuted(), waiting at most @p timeout.
  /// @param timeout the longest wait for the reply
  /// @param muted true mutes, false unmutes
  /// @return the state the receiver reports
  QFuture<bool> setMuted(std::chrono::milliseconds timeout, bool muted);
  /// @brief requestChannelInfo(), waiting at most @p timeout.
  /// @param timeout the longest wait for the reply
  /// @param channel, next, programType as requestChannelInfo() takes them
  /// @return the labels of the channel the reply names
  QFuture<corvane::ChannelInfo> requestChannelInfo(std::chrono::milliseconds timeout, int channel,
                                                   bool next = false, int programType = 0);
  /// @brief requestExtendedChannelInfo(), waiting at most @p timeout.
  /// @param timeout the longest wait for the reply
  /// @param channel 0–255
  /// @return the long artist and title
  QFuture<corvane::ExtendedChannelInfo> requestExtendedChannelInfo(
      std::chrono::milliseconds timeout, int channel);
  /// @brief monitor(), waiting at most @p timeout.
  /// @param timeout the longest wait for the reply
  /// @param channel, labels as monitor() takes them
  /// @return the channel the receiver confirms
  QFuture<int> monitor(std::chrono::milliseconds timeout, int channel,
                       MonitorLabels labels = AllLabels);
  /// @brief requestRadioId(), waiting at most @p timeout.
  /// @param timeout the longest wait for the reply
  /// @return the radio's identifier
  QFuture<QString> requestRadioId(std::chrono::milliseconds timeout);
  /// @brief requestChipsetInfo(), waiting at most @p timeout.
  /// @param timeout the longest wait for the reply
  /// @return the versions
  QFuture<corvane::ChipsetInfo> requestChipsetInfo(std::chrono::milliseconds timeout);
  /// @brief requestSignalQuality(), waiting at most @p timeout.
  /// @param timeout the longest wait for the reply
  /// @return the report
  QFuture<corvane::SignalQuality> requestSignalQuality(std::chrono::milliseconds timeout);
  ///@}

  /// @name Deprecated request names
  /// The names before every request that asks for something began with "request". They stay
  /// for this release only, calling the new names; they stay exported too, so that a host
  /// built against the release before runs unchanged.
  ///@{

  /// @deprecated Use requestChannelInfo().
  /// @param channel, next, programType as requestChannelInfo() takes them
  /// @return requestChannelInfo()'s future
  [[deprecated("use requestChannelInfo")]] QFuture<corvane::ChannelInfo> channelInfo(
      int channel, bool next = false, int programType = 0);
  /// @deprecated Use requestChannelInfo().
  /// @param timeout, channel, next, programType as requestChannelInfo() takes them
  /// @return requestChannelInfo()'s future
  [[deprecated("use requestChannelInfo")]] QFuture<corvane::ChannelInfo> channelInfo(
      std::chrono::milliseconds timeout, int channel, bool next = false, int programType = 0);
  /// @deprecated Use requestExtendedChannelInfo().
  /// @param channel as requestExtendedChannelInfo() takes it
  /// @return requestExtendedChannelInfo()'s future
  [[deprecated("use requestExtendedChannelInfo")]] QFuture<corvane::ExtendedChannelInfo>
  extendedChannelInfo(int channel);
  /// @deprecated Use requestExtendedChannelInfo().
  /// @param timeout, channel as requestExtendedChannelInfo() takes them
  /// @return requestExtendedChannelInfo()'s future
  [[deprecated("use requestExtendedChannelInfo")]] QFuture<corvane::ExtendedChannelInfo>
  extendedChannelInfo(std::chrono::milliseconds timeout, int channel);
  /// @deprecated Use requestChipsetInfo().
  /// @return requestChipsetInfo()'s future
  [[deprecated("use requestChipsetInfo")]] QFuture<corvane::ChipsetInfo> chipsetInfo();
  /// @deprecated Use requestChipsetInfo().
  /// @param timeout as requestChipsetInfo() takes it
  /// @return requestChipsetInfo()'s future
  [[deprecated("use requestChipsetInfo")]] QFuture<corvane::ChipsetInfo> chipsetInfo(
      std::chrono::milliseconds timeout);
  /// @deprecated Use requestProgressInfo().
  /// @param lowestToRegister as requestProgressInfo() takes it
  /// @return requestProgressInfo()'s future
  [[deprecated("use requestProgressInfo")]] QFuture<corvane::ProgressInfo> progressInformation(
      int lowestToRegister = 100);
  ///@}

  /// @name Advanced: the automation level
  /// For hosts that need what the typed API does not give: the control itself, raw events
  /// with their parameters by reference, and late-bound calls by name. Calls made here
  /// bypass the Receiver's bookkeeping (its properties follow only what events show).
  ///@{

  /// @brief Runs @p job on the control's thread with the control (null when it could not be
  /// created, and while the receiver is a corvane-remote's, whose control is not in this
  /// process) and gives its result. The job may call the control directly, run a nested event
  /// loop, or keep objects that live on that thread (it must end them before the Receiver is
  /// destroyed, for example through another job). An exception the job throws fails the
  /// future; a Failure comes as an Error. Callable from any thread; the future is fulfilled
  /// on the control's thread.
  /// @param job called with the control (or null), as `job(Component*)`
  /// @return the job's result, or its failure
  template <typename Job>
  auto runOnControlThread(Job job) -> QFuture<std::invoke_result_t<Job&, Component*>>;
  /// @brief Connects @p sink to the control's events on the control's thread. It is called
  /// there, with parameters by reference, before the Receiver's own handling. Fulfilled once
  /// connected; @p sink must stay alive until removeEventSink() is fulfilled.
  /// @param sink the sink to connect
  /// @return fulfilled once connected
  QFuture<void> addEventSink(EventSink* sink);
  /// @brief Disconnects a sink connected by addEventSink().
  /// @param sink a sink that addEventSink() connected
  /// @return fulfilled once disconnected
  QFuture<void> removeEventSink(EventSink* sink);
  /// @brief Calls a member of the control by name (matched without regard to case),
  /// late-bound, open or not. Arguments: int, double, bool, QString (characters U+0000–U+00FF
  /// are bytes), QVariantList, `QVariant::fromValue(nullptr)` for Null; an invalid QVariant
  /// omits an optional argument. The result converts the same way back; the empty value is
  /// an invalid QVariant. Failures (UnknownMember, ArgumentNotOptional, WrongArgumentCount,
  /// TypeMismatch, the member's own) fail the future.
  /// @param member the member's name
  /// @param args its arguments, in order
  /// @return its result
  QFuture<QVariant> call(const QString& member, const QVariantList& args = {});
  ///@}

 Q_SIGNALS:
  /// @name Property changes
  ///@{

  void deviceChanged();     ///< device changed
  void tokenFileChanged();  ///< tokenFile changed
  void caFileChanged();     ///< caFile changed
  /// @brief connectionState changed.
  /// @param state the new state
  void connectionStateChanged(corvane::Receiver::ConnectionState state);
  void activeChanged();         ///< active changed
  void autoReconnectChanged();  ///< autoReconnect changed
  void replyTimeoutChanged();   ///< replyTimeout changed
  void poweredChanged();        ///< powered changed
  void channelChanged();        ///< channel changed
  void channelNameChanged();    ///< channelName changed
  void genreChanged();          ///< genre changed
  void artistChanged();         ///< artist changed
  void titleChanged();          ///< title changed
  void mutedChanged();          ///< muted changed
  void radioIdChanged();        ///< radioId changed
  /// @brief songTimeKnown, songStartTime, songEndTime, songLengthSeconds or songTotalSeconds
  /// changed.
  void songTimeChanged();
  void songProgressChanged();   ///< the song progressed: once a second while it plays
  void signalQualityChanged();  ///< signalQuality changed
  ///@}

  /// @brief Every failure: what the control reports (ControlError) and every call that fails,
  /// once each.
  /// @param error what failed, where and why
  void errorOccurred(const corvane::Error& error);
  /// @brief error and errorString changed: a failure was reported, or clearError() was called.
  void errorChanged();

  /// @name One signal per event of the control
  ///@{

  /// @brief respPoweredOn: the receiver powered up.
  /// @param reply its versions and identifier
  void poweredOn(const corvane::PowerUpReply& reply);
  /// @brief respGetChipsetInfo.
  /// @param info the chipset's versions
  void chipsetInfoReceived(const corvane::ChipsetInfo& info);
  void poweredOff();  ///< respPoweredOff
  /// @brief respChannelChanged: a channel change, or its refusal.
  /// @param reply the receiver's answer
  void tuned(const corvane::TuneReply& reply);
  /// @brief respMuteSet.
  /// @param muted the state the receiver reports
  void muteSet(bool muted);
  /// @brief respExtendedChannelInfo.
  /// @param info the long artist and title
  void extendedChannelInfoReceived(const corvane::ExtendedChannelInfo& info);
  /// @brief respChannelInfo.
  /// @param info the channel's labels
  void channelInfoReceived(const corvane::ChannelInfo& info);
  /// @brief respRadioID.
  /// @param radioId the radio's identifier
  void radioIdReceived(const QString& radioId);
  /// @brief respExtendedSignalQuality.
  /// @param quality the report
  void signalQualityReceived(const corvane::SignalQuality& quality);
  /// @brief respLabelChangeMonitored.
  /// @param channel the channel now monitored
  void monitoringStarted(int channel);
  /// @brief respMonitorChannelName.
  /// @param update the channel and its new name
  void monitoredChannelName(const corvane::LabelUpdate& update);
  /// @brief respMonitorChannelGenre.
  /// @param update the channel and its new genre
  void monitoredGenre(const corvane::LabelUpdate& update);
  /// @brief respMonitorArtistTitle.
  /// @param update the channel and what now plays
  void monitoredArtistTitle(const corvane::ArtistTitleUpdate& update);
  /// @brief respMonitorExtendedArtist.
  /// @param update the channel and its long artist
  void monitoredExtendedArtist(const corvane::LabelUpdate& update);
  /// @brief respMonitorExtendedTitle.
  /// @param update the channel and its long title
  void monitoredExtendedTitle(const corvane::LabelUpdate& update);
  /// @brief respMonitorSongTime.
  /// @param time the song's times
  void monitoredSongTime(const corvane::SongTime& time);
  void activationIndicated();    ///< respActivationIndicated
  void deactivationIndicated();  ///< respDeactivationIndicated
  /// @brief respFatalError.
  /// @param tokens the frame's words as the control gives them
  void fatalErrorReported(const QStringList& tokens);
  /// @brief respUnknown.
  /// @param tokens the frame's words as the control gives them
  void unknownResponse(const QStringList& tokens);
  /// @brief respRAW: every frame, before its own event.
  /// @param frame the frame in its three forms
  void rawFrameReceived(const corvane::RawFrame& frame);
  /// @brief respRAWALL.
  /// @param hex what was received, as hex text
  void rawBufferReceived(const QString& hex);
  /// @brief Sending: what is about to be written.
  /// @param bytes the bytes
  void sending(const QByteArray& bytes);
  /// @brief respSingle: each received byte.
  /// @param hex the byte as hex text
  void byteReceived(const QString& hex);
  /// @brief ProgressInformation.
  /// @param progress the control's report
  void progressReported(const corvane::ProgressInfo& progress);
  ///@}

  /// @brief The line-up lineup() gives is another than before: a walk found another, or the
  /// remote told of another.
  /// @param channels the new line-up, in channel order
  void lineupChanged(const QList<corvane::ChannelInfo>& channels);

  /// @brief Any event of the control by its name, with its parameters by name (converted as
  /// call() converts results). Emitted only while something is connected to it.
  /// @param name the event's name in the control's table ("respChannelInfo", …)
  /// @param params its parameters by their names
  void eventRaised(const QString& name, const QVariantMap& params);

 protected:
  /// @brief Tracks which event signals have receivers, so that the control's thread converts
  /// and sends only those.
  /// @param signal the signal connected to
  void connectNotify(const QMetaMethod& signal) override;
  /// @brief As connectNotify(), for a disconnection.
  /// @param signal the signal disconnected from; invalid for every one
  void disconnectNotify(const QMetaMethod& signal) override;

 private:
  void postToControl(std::function<void(Component*)> job);
  // The muted property's writer: setMuted() once open, else kept for setActive(true).
  void writeMuted(bool muted);
  static Error errorOf(std::exception_ptr failure);

  // Not QObject's own d_ptr, which it would shadow.
  std::unique_ptr<ReceiverPrivate> impl_;
  Q_DECLARE_PRIVATE_D(impl_, Receiver)
};

template <typename Job>
auto Receiver::runOnControlThread(Job job) -> QFuture<std::invoke_result_t<Job&, Component*>> {
  using Result = std::invoke_result_t<Job&, Component*>;
  auto promise = std::make_shared<QPromise<Result>>();
  QFuture<Result> future = promise->future();
  promise->start();
  postToControl([promise, job = std::move(job)](Component* control) mutable {
    QT_TRY {
      if constexpr (std::is_void_v<Result>) {
        job(control);
      } else {
        promise->addResult(job(control));
      }
    }
    QT_CATCH(...) {
#ifndef QT_NO_EXCEPTIONS
      promise->setException(std::make_exception_ptr(errorOf(std::current_exception())));
#endif
    }
    promise->finish();
  });
  return future;
}

}  // namespace corvane

Q_DECLARE_OPERATORS_FOR_FLAGS(corvane::Receiver::MonitorLabels)
