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
/// **Stability.** Everything declared in this header is the stable API of the Qt layer: names,
/// signatures, enum values and error numbers stay as they are. Later versions only add.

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

#include "automation/errors.h"
#include "automation/export.h"

namespace corvane {

class Component;
class EventSink;
class ReceiverPrivate;

/// @brief A failure, as the one error signal and every failed future carry it.
///
/// The number is one of Error::Number: the control's own (the automation numbers, the serial
/// port's 8000-range, 1006 and 1008 for what the line lost) or one of the Qt layer's (9001 and
/// up). The source names the control's reporting procedure ("OnComm", "InitalizeXM", …) for
/// what the control reports, and the Receiver method (for example "tune") for a call that
/// failed.
///
/// A failed QFuture carries it as its exception: handle it with
/// `future.onFailed([](const corvane::Error& e) { … })`. A host built without exceptions
/// (`-fno-exceptions`) learns of a failure from errorOccurred, which gives the same Error,
/// and from the future finishing without a result (`resultCount() == 0`); it must not call
/// `result()` on such a future.
class CORVANE_EXPORT Error : public std::exception {
  Q_GADGET
  /// @brief The error number, one of Number.
  Q_PROPERTY(int number READ number CONSTANT)
  /// @brief What went wrong, in words.
  Q_PROPERTY(QString description READ description CONSTANT)
  /// @brief Who reports it: a procedure of the control, or a method of Receiver.
  Q_PROPERTY(QString source READ source CONSTANT)

 public:
  /// @brief Every number a Receiver reports: the control's, as `automation/errors.h` lists
  /// them, and the Qt layer's own.
  enum Number {
    /// A bad argument (a channel outside 0–255, bad hex text); nothing was written.
    InvalidArgument = err::kInvalidCall,
    Overflow = err::kOverflow,              ///< a late-bound call's number overflowed
    OutOfMemory = err::kOutOfMemory,        ///< out of memory
    SubscriptOutOfRange = err::kSubscript,  ///< a late-bound call's index
    DivisionByZero = err::kDivisionByZero,  ///< a late-bound call divided by zero
    TypeMismatch = err::kTypeMismatch,      ///< a value of the wrong type
    InternalError = err::kInternal,         ///< a call failed other than as the control does
    InvalidUseOfNull = err::kInvalidNull,   ///< Null where a value is needed
    CannotCreateControl = err::kCannotCreateObject,   ///< the ProgID's control is missing
    UnknownMember = err::kUnknownMember,              ///< call() names no member of the control
    ArgumentNotOptional = err::kArgumentNotOptional,  ///< call() leaves out an argument
    WrongArgumentCount = err::kWrongArgumentCount,    ///< call() passes too many arguments
    /// The UART lost received bytes (the serial port's overrun).
    HardwareOverrun = err::kHardwareOverrun,
    /// The receiver stopped receiving (1008) until the port was opened again.
    ReceiveOverflow = err::kReceiveOverflow,
    InvalidPortNumber = err::kInvalidPortNumber,  ///< a port number the control refuses
    PortAlreadyOpen = err::kPortOpen,             ///< not valid while the port is open
    DeviceNotFound = err::kNoSuchDevice,          ///< open(): no such device
    PermissionDenied = err::kPermissionDenied,    ///< open(): the user may not open it
    /// A request while the receiver is not open; also, with the source "OnComm", the device
    /// hung up or vanished.
    NotOpen = err::kPortClosed,
    HangUp = err::kPortClosed,                    ///< NotOpen as the port's hang-up reports it
    DeviceInUse = err::kPortInUse,                ///< open(): another program has the device
    OpenFailed = err::kOpenFailed,                ///< open(): another reason the system gives
    InvalidValue = err::kInvalidValue,            ///< a property value the port refuses
    DeviceRefusedSettings = err::kDeviceRefused,  ///< the device refused the line settings
    /// A write failed: the device is gone, or the transmit queue is full (nothing written).
    WriteFailed = err::kWriteFailed,
    /// WriteFailed as a full transmit queue reports it: more than the serial port's cap
    /// waits to be sent, so nothing was written and the port stays open.
    TransmitBufferFull = err::kWriteFailed,
    /// No reply came within the request's deadline.
    ReplyTimeout = 9001,
    /// The request was dropped before its reply came: the port was closed or lost, the open
    /// before it failed, or the Receiver was destroyed.
    RequestCancelled = 9002,
    /// Called from a thread other than the one that owns the Receiver; nothing was done.
    WrongThread = 9003,
    /// The thread that owns the Receiver blocked waiting on a future, so the reply could
    /// never be delivered to it: the wait ends with this error instead of hanging.
    OwnerThreadBlocked = 9004,
    /// The request needs the control in this process (addEventSink, removeEventSink) and
    /// the receiver is a corvane-remote's (device unix:… or ws://…); nothing was done.
    NotInProcess = 9005,
  };
  Q_ENUM(Number)

  /// @brief An error with no number (0): nothing failed.
  Error() = default;
  /// @brief An error of a number, description and source.
  Error(int number, QString description, QString source)
      : number_(number), description_(std::move(description)), source_(std::move(source)) {}

  /// @brief The error number; 0 for no error.
  int number() const { return number_; }
  /// @brief What went wrong, in words.
  QString description() const { return description_; }
  /// @brief The reporting procedure or the Receiver method.
  QString source() const { return source_; }
  /// @brief "number: description (source)".
  Q_INVOKABLE QString toString() const;

  /// @brief The description, as the standard library asks for it.
  const char* what() const noexcept override;

 private:
  int number_ = 0;
  QString description_;
  QString source_;
  mutable QByteArray what_;
};

/// @brief The receiver's answer to a power-up (event respPoweredOn).
struct CORVANE_EXPORT PowerUpReply {
  Q_GADGET
  /// @brief The radio's identifier, as the power-up reply gives it (XMID).
  Q_PROPERTY(QString radioId MEMBER radioId)
  /// @brief Receiver firmware version and date.
  Q_PROPERTY(QString rxVersion MEMBER rxVersion)
  /// @copydoc rxVersion
  Q_PROPERTY(QString rxDate MEMBER rxDate)
  /// @brief Chipset board version and date.
  Q_PROPERTY(QString cbmVersion MEMBER cbmVersion)
  /// @copydoc cbmVersion
  Q_PROPERTY(QString cbmDate MEMBER cbmDate)
  /// @brief What the receiver last did; an invalid QVariant when not available.
  Q_PROPERTY(QVariant lastDoing READ lastDoingValue)
  /// @brief The last audio service; an invalid QVariant when not available.
  Q_PROPERTY(QVariant lastAudioService READ lastAudioServiceValue)

 public:
  QString radioId;                          ///< XMID
  QString rxVersion;                        ///< RX_Version
  QString rxDate;                           ///< RX_Date
  QString cbmVersion;                       ///< CBM_Version
  QString cbmDate;                          ///< CBM_Date
  std::optional<QString> lastDoing;         ///< LastDoing; absent when not available
  std::optional<QString> lastAudioService;  ///< LastAudioService; absent when not available

  /// @brief lastDoing for QML: invalid when absent.
  QVariant lastDoingValue() const;
  /// @brief lastAudioService for QML: invalid when absent.
  QVariant lastAudioServiceValue() const;
};

/// @brief The chipset's versions (event respGetChipsetInfo); each absent when not available.
struct CORVANE_EXPORT ChipsetInfo {
  Q_GADGET
  /// @brief Each value for QML: a text, or an invalid QVariant when not available.
  Q_PROPERTY(QVariantMap values READ values)

 public:
  std::optional<QString> cbmVersion;    ///< CBM_Version
  std::optional<QString> cbmDate;       ///< CBM_Date
  std::optional<QString> xmstkVersion;  ///< XMSTK_Version
  std::optional<QString> xmstkDate;     ///< XMSTK_Date
  std::optional<QString> sdecVersion;   ///< SDEC_Version
  std::optional<QString> sdecDate;      ///< SDEC_Date

  /// @brief The values by their event names (CBM_Version, …); absent ones are left out.
  QVariantMap values() const;
};

/// @brief The receiver's answer to a channel change (event respChannelChanged).
struct CORVANE_EXPORT TuneReply {
  Q_GADGET
  /// @brief Whether the receiver changed the channel, and if not, why.
  Q_PROPERTY(Status status MEMBER status)
  /// @brief The channel now playing; an invalid QVariant unless status is Changed.
  Q_PROPERTY(QVariant channel READ channelValue)
  /// @brief True when the two channel bytes of the reply differ.
  Q_PROPERTY(bool conflict MEMBER conflict)
  /// @brief The refusal text the receiver's status stands for; empty for Changed.
  Q_PROPERTY(QString message MEMBER message)

 public:
  /// @brief The reply's status.
  enum Status {
    Changed,              ///< the channel was changed
    ChannelDoesNotExist,  ///< "Channel Does Not Exist | Could Not Change Channel"
    NotSubscribed,        ///< "Not Subscribed to Premium Channel | Could Not Change Channel"
    UnknownStatus,        ///< a status the control does not know; nothing else is given
  };
  Q_ENUM(Status)

  Status status = UnknownStatus;     ///< see Status
  std::optional<int> channel;        ///< the channel now playing, when Changed
  std::optional<int> firstChannel;   ///< the reply's first channel byte, when Changed
  std::optional<int> secondChannel;  ///< the reply's second channel byte, when Changed
  bool conflict = false;             ///< the two channel bytes differ
  QString message;                   ///< the refusal text; empty for Changed

  /// @brief channel for QML: invalid when absent.
  QVariant channelValue() const;
};

/// @brief A channel's labels (event respChannelInfo). Texts are trimmed and whole.
struct CORVANE_EXPORT ChannelInfo {
  Q_GADGET
  /// @brief The channel the reply describes.
  Q_PROPERTY(int channel MEMBER channel)
  /// @brief The channel's name; an invalid QVariant when not available.
  Q_PROPERTY(QVariant name READ nameValue)
  /// @brief The channel's genre; an invalid QVariant when not available.
  Q_PROPERTY(QVariant genre READ genreValue)
  /// @brief The artist playing; an invalid QVariant when not available.
  Q_PROPERTY(QVariant artist READ artistValue)
  /// @brief The title playing; an invalid QVariant when not available.
  Q_PROPERTY(QVariant title READ titleValue)

 public:
  int channel = 0;                ///< ChannelNumber
  std::optional<QString> name;    ///< ChannelName
  std::optional<QString> genre;   ///< Genre
  std::optional<QString> artist;  ///< Artist
  std::optional<QString> title;   ///< Title

  QVariant nameValue() const;    ///< name for QML: invalid when absent
  QVariant genreValue() const;   ///< genre for QML: invalid when absent
  QVariant artistValue() const;  ///< artist for QML: invalid when absent
  QVariant titleValue() const;   ///< title for QML: invalid when absent
};

/// @brief A channel's long artist and title (event respExtendedChannelInfo).
struct CORVANE_EXPORT ExtendedChannelInfo {
  Q_GADGET
  /// @brief The extended artist; an invalid QVariant when not available.
  Q_PROPERTY(QVariant artist READ artistValue)
  /// @brief The extended title; an invalid QVariant when not available.
  Q_PROPERTY(QVariant title READ titleValue)

 public:
  std::optional<QString> artist;  ///< ExtendedArtist
  std::optional<QString> title;   ///< ExtendedTitle

  QVariant artistValue() const;  ///< artist for QML: invalid when absent
  QVariant titleValue() const;   ///< title for QML: invalid when absent
};

/// @brief The receiver's signal report (event respExtendedSignalQuality).
///
/// Texts are as the control gives them; numbers are percentages, error rates and gain values.
struct CORVANE_EXPORT SignalQuality {
  Q_GADGET
  /// @brief False until the receiver has sent a report.
  Q_PROPERTY(bool valid MEMBER valid)
  /// @brief Overall signal status.
  Q_PROPERTY(QString signalStatus MEMBER signalStatus)
  /// @brief Antenna status.
  Q_PROPERTY(QString antennaStatus MEMBER antennaStatus)
  /// @brief Demodulator lock of satellite 1, satellite 2 and the terrestrial repeater.
  Q_PROPERTY(QString sat1Demod MEMBER sat1Demod)
  /// @copydoc sat1Demod
  Q_PROPERTY(QString sat2Demod MEMBER sat2Demod)
  /// @copydoc sat1Demod
  Q_PROPERTY(QString terDemod MEMBER terDemod)
  /// @brief Time-division multiplex lock of each source.
  Q_PROPERTY(QString sat1Tdm MEMBER sat1Tdm)
  /// @copydoc sat1Tdm
  Q_PROPERTY(QString sat2Tdm MEMBER sat2Tdm)
  /// @copydoc sat1Tdm
  Q_PROPERTY(QString terTdm MEMBER terTdm)
  /// @brief Signal percentage of each source.
  Q_PROPERTY(double sat1Percent MEMBER sat1Percent)
  /// @copydoc sat1Percent
  Q_PROPERTY(double sat2Percent MEMBER sat2Percent)
  /// @copydoc sat1Percent
  Q_PROPERTY(double terPercent MEMBER terPercent)
  /// @brief Bit error rate of each source.
  Q_PROPERTY(double sat1Ber MEMBER sat1Ber)
  /// @copydoc sat1Ber
  Q_PROPERTY(double sat2Ber MEMBER sat2Ber)
  /// @copydoc sat1Ber
  Q_PROPERTY(double terBer MEMBER terBer)
  /// @brief Bit error rate of each source as the control's percentage text.
  Q_PROPERTY(QString sat1BerPercent MEMBER sat1BerPercent)
  /// @copydoc sat1BerPercent
  Q_PROPERTY(QString sat2BerPercent MEMBER sat2BerPercent)
  /// @copydoc sat1BerPercent
  Q_PROPERTY(QString terBerPercent MEMBER terBerPercent)
  /// @brief Carrier-to-noise text of each satellite.
  Q_PROPERTY(QString sat1Cn MEMBER sat1Cn)
  /// @copydoc sat1Cn
  Q_PROPERTY(QString sat2Cn MEMBER sat2Cn)
  /// @brief Gain of the satellite and terrestrial paths.
  Q_PROPERTY(double satAgc MEMBER satAgc)
  /// @copydoc satAgc
  Q_PROPERTY(double terAgc MEMBER terAgc)

 public:
  bool valid = false;      ///< a report has arrived
  QString signalStatus;    ///< SignalStatus
  QString antennaStatus;   ///< AntannaStatus
  QString sat1Demod;       ///< Sat1Demod
  QString sat2Demod;       ///< Sat2Demod
  QString terDemod;        ///< TerDemod
  QString sat1Tdm;         ///< Sat1TDM
  QString sat2Tdm;         ///< Sat2TDM
  QString terTdm;          ///< TerTDM
  double sat1Percent = 0;  ///< Sat1Percentage
  double sat1Ber = 0;      ///< Sat1BER
  QString sat1BerPercent;  ///< Sat1BER_Percent
  double sat2Percent = 0;  ///< Sat2Percentage
  double sat2Ber = 0;      ///< Sat2BER
  QString sat2BerPercent;  ///< Sat2BER_Percent
  double terPercent = 0;   ///< TerPercent
  double terBer = 0;       ///< TerBER
  QString terBerPercent;   ///< TerBER_Percent
  QString sat1Cn;          ///< Sat1CN
  QString sat2Cn;          ///< Sat2CN
  double satAgc = 0;       ///< SatAGC
  double terAgc = 0;       ///< TerAGC

  /// @brief Same values.
  bool operator==(const SignalQuality& other) const;
  /// @brief Other values.
  bool operator!=(const SignalQuality& other) const { return !(*this == other); }
};

/// @brief One label of a monitored channel changed (respMonitorChannelName, …Genre,
/// …ExtendedArtist, …ExtendedTitle).
struct CORVANE_EXPORT LabelUpdate {
  Q_GADGET
  /// @brief The monitored channel.
  Q_PROPERTY(int channel MEMBER channel)
  /// @brief The new label; an invalid QVariant when not available.
  Q_PROPERTY(QVariant text READ textValue)

 public:
  int channel = 0;              ///< ChannelNumber
  std::optional<QString> text;  ///< the label, trimmed; absent when not available

  /// @brief text for QML: invalid when absent.
  QVariant textValue() const;
};

/// @brief The artist and title of a monitored channel changed (respMonitorArtistTitle).
struct CORVANE_EXPORT ArtistTitleUpdate {
  Q_GADGET
  /// @brief The monitored channel.
  Q_PROPERTY(int channel MEMBER channel)
  /// @brief The artist; an invalid QVariant when not available.
  Q_PROPERTY(QVariant artist READ artistValue)
  /// @brief The title; an invalid QVariant when not available.
  Q_PROPERTY(QVariant title READ titleValue)

 public:
  int channel = 0;                ///< ChannelNumber
  std::optional<QString> artist;  ///< Artist
  std::optional<QString> title;   ///< Title

  QVariant artistValue() const;  ///< artist for QML: invalid when absent
  QVariant titleValue() const;   ///< title for QML: invalid when absent
};

/// @brief The song-time report of a monitored channel (respMonitorSongTime).
struct CORVANE_EXPORT SongTime {
  Q_GADGET
  /// @brief The monitored channel.
  Q_PROPERTY(int channel MEMBER channel)
  /// @brief The report's format byte, passed on as it came.
  Q_PROPERTY(int format MEMBER format)
  /// @brief Seconds played; an invalid QVariant when not available.
  Q_PROPERTY(QVariant elapsed READ elapsedValue)
  /// @brief The song's length in seconds; an invalid QVariant when not available.
  Q_PROPERTY(QVariant duration READ durationValue)
  /// @brief Seconds left (negative when played past the length); invalid when not available.
  Q_PROPERTY(QVariant remaining READ remainingValue)
  /// @brief Clock time (hh:mm:ss) the song ends; an invalid QVariant when not available.
  Q_PROPERTY(QVariant endTime READ endTimeValue)

 public:
  int channel = 0;                 ///< ChannelNumber
  int format = 0;                  ///< Format
  std::optional<int> elapsed;      ///< Progress
  std::optional<int> duration;     ///< Duration
  std::optional<int> remaining;    ///< Total
  std::optional<QString> endTime;  ///< EndTime

  QVariant elapsedValue() const;    ///< elapsed for QML: invalid when absent
  QVariant durationValue() const;   ///< duration for QML: invalid when absent
  QVariant remainingValue() const;  ///< remaining for QML: invalid when absent
  QVariant endTimeValue() const;    ///< endTime for QML: invalid when absent
};

/// @brief The raw view of one received frame (respRAW).
struct CORVANE_EXPORT RawFrame {
  Q_GADGET
  /// @brief The payload as hex text.
  Q_PROPERTY(QString hex MEMBER hex)
  /// @brief The payload as display text.
  Q_PROPERTY(QString text MEMBER text)
  /// @brief The payload as decimal text.
  Q_PROPERTY(QString decimal MEMBER decimal)
  /// @brief The event the frame was decoded into, for example "respChannelInfo".
  Q_PROPERTY(QString type MEMBER type)

 public:
  QString hex;      ///< respHEX
  QString text;     ///< respString
  QString decimal;  ///< respINT
  QString type;     ///< respTYPE
};

/// @brief The control's progress report (ProgressInformation).
struct CORVANE_EXPORT ProgressInfo {
  Q_GADGET
  /// @brief The clock time of the report (hh:mm:ss).
  Q_PROPERTY(QString currentTime MEMBER currentTime)
  /// @brief Seconds left; an invalid QVariant when the control gives "UNKNOWN".
  Q_PROPERTY(QVariant secondsLeft READ secondsLeftValue)
  /// @brief Percent played; an invalid QVariant when the control gives "UNKNOWN" or nothing.
  Q_PROPERTY(QVariant percent READ percentValue)
  /// @brief Time played as the control's text.
  Q_PROPERTY(QString elapsedTime MEMBER elapsedTime)
  /// @brief Clock time the song started.
  Q_PROPERTY(QString startTime MEMBER startTime)
  /// @brief Clock time the song ends.
  Q_PROPERTY(QString endTime MEMBER endTime)

 public:
  QString currentTime;                ///< CurrentTime
  std::optional<double> secondsLeft;  ///< SecondsLeft
  std::optional<double> percent;      ///< ProgressedTimeProgressPercent
  QString elapsedTime;                ///< ProgressedTime
  QString startTime;                  ///< startTime
  QString endTime;                    ///< EndTime

  QVariant secondsLeftValue() const;  ///< secondsLeft for QML: invalid when absent
  QVariant percentValue() const;      ///< percent for QML: invalid when absent
};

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
/// - channelInfo(): the reply names its channel and fulfils only a request for it; with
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
  /// kDefaultReplyTimeout).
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
  /// @brief The receiver reported its audio muted.
  Q_PROPERTY(bool muted READ isMuted NOTIFY mutedChanged)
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
  enum class CompatibilityBytes { Send, Skip };
  Q_ENUM(CompatibilityBytes)
  /// @brief Whether power-down leaves the receiver in power-save.
  enum class PowerSave { On, Off };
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
  static constexpr int kDefaultReplyTimeout = 2000;

  /// @brief Creates the control on a thread of its own. A failure to create it is reported
  /// through errorOccurred (Error::CannotCreateControl) once the event loop runs.
  explicit Receiver(QObject* parent = nullptr);
  /// @brief Closes the port and stops the control's thread. What waits is cancelled with
  /// Error::RequestCancelled, reported through errorOccurred while the Receiver is still
  /// whole; the futures fail on the owner's next turn of its event loop, after the Receiver
  /// is gone, so no continuation runs inside this destructor.
  ~Receiver() override;

  /// @name Properties
  ///@{

  QString device() const;                   ///< the device property
  void setDevice(const QString& device);    ///< sets the device property; used by the next open()
  QString tokenFile() const;                ///< the tokenFile property
  void setTokenFile(const QString& path);   ///< sets the tokenFile property; read at open()
  QString caFile() const;                   ///< the caFile property
  void setCaFile(const QString& path);      ///< sets the caFile property; read at open()
  ConnectionState connectionState() const;  ///< the connectionState property
  /// @brief connectionState() is Open.
  bool isOpen() const;
  bool isActive() const;           ///< the active property
  void setActive(bool active);     ///< sets the active property: opens or closes
  bool autoReconnect() const;      ///< the autoReconnect property
  void setAutoReconnect(bool on);  ///< sets the autoReconnect property
  int replyTimeout() const;        ///< the replyTimeout property, in milliseconds
  /// @brief Takes effect for later requests; values below 1 ms are refused at the call:
  /// error() holds Error::InvalidArgument when it returns, and errorOccurred has been emitted.
  /// @param milliseconds the new deadline, at least 1
  void setReplyTimeout(int milliseconds);
  bool isPowered() const;  ///< the powered property
  int channel() const;     ///< the channel property
  /// @brief Tunes @p channel (tune() with its defaults; failures go to errorOccurred); while
  /// active, monitors it too. Before the receiver is open, kept for setActive(true). A channel
  /// outside 0-255 is refused at the call, open or not, with one Error::InvalidArgument.
  /// @param channel the channel to tune, 0-255
  void setChannel(int channel);
  QString channelName() const;    ///< the channelName property
  QString genre() const;          ///< the genre property
  QString artist() const;         ///< the artist property
  QString title() const;          ///< the title property
  bool isMuted() const;           ///< the muted property
  QString radioId() const;        ///< the radioId property
  bool isSongTimeKnown() const;   ///< the songTimeKnown property
  QString songStartTime() const;  ///< the songStartTime property
  QString songEndTime() const;    ///< the songEndTime property
  int songLengthSeconds() const;  ///< the songLengthSeconds property
  int songTotalSeconds() const;   ///< the songTotalSeconds property
  /// @brief songTotalSeconds by what it is: seconds left at the last song-time report.
  int songSecondsLeftAtReport() const { return songTotalSeconds(); }
  int songElapsedSeconds() const;       ///< the songElapsedSeconds property
  int songRemainingSeconds() const;     ///< the songRemainingSeconds property
  double songProgressPercent() const;   ///< the songProgressPercent property
  SignalQuality signalQuality() const;  ///< the signalQuality property
  Error error() const;                  ///< the error property
  QString errorString() const;          ///< the errorString property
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
  QFuture<void> open();
  /// @brief Closes the port (CloseXM); writes nothing. Stops reconnecting and forgets what a
  /// reconnect would restore; cancels what waits (RequestCancelled) and resets the state (see
  /// State above). Fulfilled once the port is closed.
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
  QFuture<corvane::PowerUpReply> powerUp(
      int channelLabelSize = 16, int categoryLabelSize = 16, int artistTitleSize = 16,
      int radioType = 1, CompatibilityBytes compatibility = CompatibilityBytes::Send);
  /// @brief Powers the receiver down (PowerDownXM). Waits for respPoweredOff.
  QFuture<void> powerDown(PowerSave powerSave = PowerSave::On);
  /// @brief Changes the channel (ChangeChannelXM). Waits for respChannelChanged. A refused
  /// change is a reply, not an error: see TuneReply::status.
  /// @param channel 0–255
  /// @param method how the receiver selects: 2 (the default) by channel number
  /// @param audioData, programType, routing the command's remaining option bytes, 0–255,
  /// passed on as they are (0, 0 and 1 by default)
  QFuture<corvane::TuneReply> tune(int channel, int method = 2, int audioData = 0,
                                   int programType = 0, int routing = 1);
  /// @brief Mutes or unmutes the audio (SetMuteXM). Waits for respMuteSet and gives its state.
  QFuture<bool> setMuted(bool muted);
  /// @brief Asks for a channel's labels (GetChannelInformationXM). Waits for respChannelInfo.
  /// @param channel 0–255
  /// @param next ask for the channel after @p channel instead
  /// @param programType the option byte, 0–255
  QFuture<corvane::ChannelInfo> channelInfo(int channel, bool next = false, int programType = 0);
  /// @brief Asks for a channel's long artist and title (GetExtendedChannelInformationXM).
  /// Waits for respExtendedChannelInfo.
  QFuture<corvane::ExtendedChannelInfo> extendedChannelInfo(int channel);
  /// @brief Asks the receiver to report label changes of a channel (MonitorLabelChangeXM).
  /// Waits for respLabelChangeMonitored and gives its channel. Monitoring stays in effect
  /// across a reconnect.
  /// @param channel 0–255
  /// @param labels the label groups to report; none stops the reports
  QFuture<int> monitor(int channel, MonitorLabels labels = AllLabels);
  /// @brief Asks for the radio's identifier (GetRadioIDXM). Waits for respRadioID.
  QFuture<QString> requestRadioId();
  /// @brief Asks for the chipset's versions (GetChipsetInformation). Waits for
  /// respGetChipsetInfo.
  QFuture<corvane::ChipsetInfo> chipsetInfo();
  /// @brief Asks for a signal report (GetSignalInformationXM). Waits for
  /// respExtendedSignalQuality.
  QFuture<corvane::SignalQuality> requestSignalQuality();
  /// @brief The channel line-up, in channel order: each channel's number, name, genre and
  /// short artist and title. On a corvane-remote's receiver it is the line-up the remote keeps
  /// for all its clients (walked once when the receiver powers up, and now and then again), as
  /// soon as the remote has one: nothing is written. On a device of its own it is a walk: the
  /// channel after 0, then after each answer, one channelInfo() at a time, until the answers
  /// wrap around; several callers during one walk share it. Fails as channelInfo() does, or
  /// with RequestCancelled when the connection ends first. lineupChanged() tells of a
  /// different line-up later.
  QFuture<QList<corvane::ChannelInfo>> lineup();
  /// @brief Keeps signalQuality up to date: a signal report every @p interval while powered
  /// (at least a second apart); zero, the default, stops. On a corvane-remote's receiver the
  /// remote asks once for all its clients, as often as the most eager of them wants, and every
  /// client hears each report (signalQualityReceived).
  void watchSignalQuality(std::chrono::milliseconds interval);
  /// @brief The interval watchSignalQuality() set; zero while it is not watched.
  std::chrono::milliseconds signalQualityInterval() const;
  /// @brief Writes a command given as hex text ("74 00 01"): pieces of hex digits separated
  /// by spaces, each 0–255. Framed, it is the payload (SendCommand); unframed, the bytes go
  /// out as they are (SendRawCommandWithOutHeadAndTailAsHex). Fulfilled once written; waits
  /// for no reply (watch the typed signals or rawFrameReceived).
  QFuture<void> sendCommand(const QString& hex, Framing framing = Framing::Framed);
  /// @brief The control's progress report (GetProgressInformation), from the song times it
  /// stores; no command is written, and it works while not open.
  /// @param lowestToRegister song lengths up to this many seconds give no seconds left or
  /// percentage
  QFuture<corvane::ProgressInfo> progressInformation(int lowestToRegister = 100);
  ///@}

  /// @name Requests with a deadline of their own
  /// As above, each waiting at most @p timeout for its reply instead of replyTimeout.
  ///@{

  /// @brief powerUp(), waiting at most @p timeout.
  QFuture<corvane::PowerUpReply> powerUp(
      std::chrono::milliseconds timeout, int channelLabelSize = 16, int categoryLabelSize = 16,
      int artistTitleSize = 16, int radioType = 1,
      CompatibilityBytes compatibility = CompatibilityBytes::Send);
  /// @brief powerDown(), waiting at most @p timeout.
  QFuture<void> powerDown(std::chrono::milliseconds timeout, PowerSave powerSave = PowerSave::On);
  /// @brief tune(), waiting at most @p timeout.
  QFuture<corvane::TuneReply> tune(std::chrono::milliseconds timeout, int channel, int method = 2,
                                   int audioData = 0, int programType = 0, int routing = 1);
  /// @brief setMuted(), waiting at most @p timeout.
  QFuture<bool> setMuted(std::chrono::milliseconds timeout, bool muted);
  /// @brief channelInfo(), waiting at most @p timeout.
  QFuture<corvane::ChannelInfo> channelInfo(std::chrono::milliseconds timeout, int channel,
                                            bool next = false, int programType = 0);
  /// @brief extendedChannelInfo(), waiting at most @p timeout.
  QFuture<corvane::ExtendedChannelInfo> extendedChannelInfo(std::chrono::milliseconds timeout,
                                                            int channel);
  /// @brief monitor(), waiting at most @p timeout.
  QFuture<int> monitor(std::chrono::milliseconds timeout, int channel,
                       MonitorLabels labels = AllLabels);
  /// @brief requestRadioId(), waiting at most @p timeout.
  QFuture<QString> requestRadioId(std::chrono::milliseconds timeout);
  /// @brief chipsetInfo(), waiting at most @p timeout.
  QFuture<corvane::ChipsetInfo> chipsetInfo(std::chrono::milliseconds timeout);
  /// @brief requestSignalQuality(), waiting at most @p timeout.
  QFuture<corvane::SignalQuality> requestSignalQuality(std::chrono::milliseconds timeout);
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
  template <typename Job>
  auto runOnControlThread(Job job) -> QFuture<std::invoke_result_t<Job&, Component*>>;
  /// @brief Connects @p sink to the control's events on the control's thread. It is called
  /// there, with parameters by reference, before the Receiver's own handling. Fulfilled once
  /// connected; @p sink must stay alive until removeEventSink() is fulfilled.
  QFuture<void> addEventSink(EventSink* sink);
  /// @brief Disconnects a sink connected by addEventSink().
  QFuture<void> removeEventSink(EventSink* sink);
  /// @brief Calls a member of the control by name (matched without regard to case),
  /// late-bound, open or not. Arguments: int, double, bool, QString (characters U+0000–U+00FF
  /// are bytes), QVariantList, `QVariant::fromValue(nullptr)` for Null; an invalid QVariant
  /// omits an optional argument. The result converts the same way back; the empty value is
  /// an invalid QVariant. Failures (UnknownMember, ArgumentNotOptional, WrongArgumentCount,
  /// TypeMismatch, the member's own) fail the future.
  QFuture<QVariant> call(const QString& member, const QVariantList& args = {});
  ///@}

 Q_SIGNALS:
  /// @name Property changes
  ///@{

  void deviceChanged();     ///< device changed
  void tokenFileChanged();  ///< tokenFile changed
  void caFileChanged();     ///< caFile changed
  /// @brief connectionState changed, to @p state.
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

  void poweredOn(const corvane::PowerUpReply& reply);          ///< respPoweredOn
  void chipsetInfoReceived(const corvane::ChipsetInfo& info);  ///< respGetChipsetInfo
  void poweredOff();                                           ///< respPoweredOff
  void tuned(const corvane::TuneReply& reply);                 ///< respChannelChanged
  void muteSet(bool muted);                                    ///< respMuteSet
  void extendedChannelInfoReceived(
      const corvane::ExtendedChannelInfo& info);                      ///< respExtendedChannelInfo
  void channelInfoReceived(const corvane::ChannelInfo& info);         ///< respChannelInfo
  void radioIdReceived(const QString& radioId);                       ///< respRadioID
  void signalQualityReceived(const corvane::SignalQuality& quality);  ///< respExtendedSignalQuality
  void monitoringStarted(int channel);                                ///< respLabelChangeMonitored
  void monitoredChannelName(const corvane::LabelUpdate& update);      ///< respMonitorChannelName
  void monitoredGenre(const corvane::LabelUpdate& update);            ///< respMonitorChannelGenre
  void monitoredArtistTitle(const corvane::ArtistTitleUpdate& update);  ///< respMonitorArtistTitle
  void monitoredExtendedArtist(const corvane::LabelUpdate& update);  ///< respMonitorExtendedArtist
  void monitoredExtendedTitle(const corvane::LabelUpdate& update);   ///< respMonitorExtendedTitle
  void monitoredSongTime(const corvane::SongTime& time);             ///< respMonitorSongTime
  void activationIndicated();                                        ///< respActivationIndicated
  void deactivationIndicated();                                      ///< respDeactivationIndicated
  void fatalErrorReported(const QStringList& tokens);                ///< respFatalError
  void unknownResponse(const QStringList& tokens);                   ///< respUnknown
  void rawFrameReceived(const corvane::RawFrame& frame);             ///< respRAW
  void rawBufferReceived(const QString& hex);                        ///< respRAWALL
  void sending(const QByteArray& bytes);                             ///< Sending
  void byteReceived(const QString& hex);                             ///< respSingle
  void progressReported(const corvane::ProgressInfo& progress);      ///< ProgressInformation
  ///@}

  /// @brief The line-up lineup() gives is another than before: a walk found another, or the
  /// remote told of another.
  void lineupChanged(const QList<corvane::ChannelInfo>& channels);

  /// @brief Any event of the control by its name, with its parameters by name (converted as
  /// call() converts results). Emitted only while something is connected to it.
  void eventRaised(const QString& name, const QVariantMap& params);

 protected:
  /// @brief Tracks which event signals have receivers, so that the control's thread converts
  /// and sends only those.
  void connectNotify(const QMetaMethod& signal) override;
  /// @copydoc connectNotify
  void disconnectNotify(const QMetaMethod& signal) override;

 private:
  void postToControl(std::function<void(Component*)> job);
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
Q_DECLARE_METATYPE(corvane::Error)
