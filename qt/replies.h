// SPDX-License-Identifier: MIT
#pragma once
/// @file
/// The value types of corvane::Receiver's replies and events. Included by
/// <corvane/qt/receiver.h>.
///
/// **ABI.** These are plain structs with public members, frozen: while libCorvaneQt's SONAME is
/// 0, no member is added, removed, reordered or retyped, so that a host built against one
/// release runs against a later one. A reply that must carry more comes as a new type, or with
/// a new SONAME and a raised ReplyLayoutVersion; the symbols file (debian/libcorvaneqt0.symbols)
/// holds the library to the same rule. Their functions (the QML accessors, operator==) are
/// exported and only ever added.

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "automation/export.h"

namespace corvane {

/// @brief The layout of the reply structs below: raised only with a new SONAME, when one of
/// them changes. A host that copies or stores them may check it at compile time.
inline constexpr int ReplyLayoutVersion = 1;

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

  /// @brief lastDoing for QML.
  /// @return the text, or an invalid QVariant when absent
  QVariant lastDoingValue() const;
  /// @brief lastAudioService for QML.
  /// @return the text, or an invalid QVariant when absent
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
  /// @return the texts by name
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

  /// @brief channel for QML.
  /// @return the channel, or an invalid QVariant when absent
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

  QVariant nameValue() const;    ///< @return name for QML: invalid when absent
  QVariant genreValue() const;   ///< @return genre for QML: invalid when absent
  QVariant artistValue() const;  ///< @return artist for QML: invalid when absent
  QVariant titleValue() const;   ///< @return title for QML: invalid when absent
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

  QVariant artistValue() const;  ///< @return artist for QML: invalid when absent
  QVariant titleValue() const;   ///< @return title for QML: invalid when absent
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
  /// @param other the report to compare with
  /// @return whether every value is the same
  bool operator==(const SignalQuality& other) const;
  /// @brief Other values.
  /// @param other the report to compare with
  /// @return whether any value differs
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

  /// @brief text for QML.
  /// @return the text, or an invalid QVariant when absent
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

  QVariant artistValue() const;  ///< @return artist for QML: invalid when absent
  QVariant titleValue() const;   ///< @return title for QML: invalid when absent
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

  QVariant elapsedValue() const;    ///< @return elapsed for QML: invalid when absent
  QVariant durationValue() const;   ///< @return duration for QML: invalid when absent
  QVariant remainingValue() const;  ///< @return remaining for QML: invalid when absent
  QVariant endTimeValue() const;    ///< @return endTime for QML: invalid when absent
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

  QVariant secondsLeftValue() const;  ///< @return secondsLeft for QML: invalid when absent
  QVariant percentValue() const;      ///< @return percent for QML: invalid when absent
};

}  // namespace corvane
