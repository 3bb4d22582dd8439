// SPDX-License-Identifier: MIT
#pragma once
// The QML module Corvane: corvane::Receiver as the QML type Receiver, its reply types and
// Error as value types, their enums by the names QML gives them. Declared here, beside the
// classes rather than in them, so that the C++ API needs nothing of Qt QML.
//
// QML cannot hold a QFuture, so each request here takes a JavaScript function, called once,
// always after the call returned (also when the request is refused at once, and when the
// Receiver is destroyed first), with the reply, or with undefined and the Error when the
// request fails:
//   tune(8, function(reply, error) { … })
// Arguments before the function are the C++ request's own, in its order and with its types,
// any number of its trailing ones left out; after the function, a request that waits for a
// reply takes its own deadline in milliseconds (-1, the default: replyTimeout):
//   requestRadioId(function(reply, error) { … }, 500)
// Each form is an overload of its own, so that the type information names and types every
// argument and qmllint holds a call to them; the engine tells a number from a function.

#include <QtQml/qqml.h>

#include <QJSValue>

#include "qt/receiver.h"

namespace corvane::qml {

class QmlReceiver : public corvane::Receiver, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_NAMED_ELEMENT(Receiver)
  // The error numbers as Receiver.NotOpen, … too: QML's tools see enums of object types only.
  QML_EXTENDED_NAMESPACE(corvane::Error)

 public:
  explicit QmlReceiver(QObject* parent = nullptr) : Receiver(parent) {}

  // The Receiver's constants, for QML to name (Receiver.NoChannel); C++ keeps them as ints.
  enum Constant {
    NoChannel = corvane::Receiver::NoChannel,
    DefaultReplyTimeout = corvane::Receiver::DefaultReplyTimeout,
  };
  Q_ENUM(Constant)

  // Once every property of the declaration is set, and before Component.onCompleted: an
  // active Receiver is opening by then, as after open().
  void classBegin() override {}
  void componentComplete() override;

  // Each request: its arguments, then an optional callback, then (for a request that waits
  // for its reply) an optional deadline.
  Q_INVOKABLE void open(const QJSValue& callback = QJSValue());
  Q_INVOKABLE void close(const QJSValue& callback = QJSValue());

  Q_INVOKABLE void powerUp(const QJSValue& callback = QJSValue(), int timeout = -1);
  Q_INVOKABLE void powerUp(int channelLabelSize, const QJSValue& callback = QJSValue(),
                           int timeout = -1);
  Q_INVOKABLE void powerUp(int channelLabelSize, int categoryLabelSize,
                           const QJSValue& callback = QJSValue(), int timeout = -1);
  Q_INVOKABLE void powerUp(int channelLabelSize, int categoryLabelSize, int artistTitleSize,
                           const QJSValue& callback = QJSValue(), int timeout = -1);
  Q_INVOKABLE void powerUp(int channelLabelSize, int categoryLabelSize, int artistTitleSize,
                           int radioType, const QJSValue& callback = QJSValue(), int timeout = -1);
  Q_INVOKABLE void powerUp(int channelLabelSize, int categoryLabelSize, int artistTitleSize,
                           int radioType, corvane::Receiver::CompatibilityBytes compatibility,
                           const QJSValue& callback = QJSValue(), int timeout = -1);

  Q_INVOKABLE void powerDown(const QJSValue& callback = QJSValue(), int timeout = -1);
  Q_INVOKABLE void powerDown(corvane::Receiver::PowerSave powerSave,
                             const QJSValue& callback = QJSValue(), int timeout = -1);

  Q_INVOKABLE void tune(int channel, const QJSValue& callback = QJSValue(), int timeout = -1);
  Q_INVOKABLE void tune(int channel, int method, const QJSValue& callback = QJSValue(),
                        int timeout = -1);
  Q_INVOKABLE void tune(int channel, int method, int audioData,
                        const QJSValue& callback = QJSValue(), int timeout = -1);
  Q_INVOKABLE void tune(int channel, int method, int audioData, int programType,
                        const QJSValue& callback = QJSValue(), int timeout = -1);
  Q_INVOKABLE void tune(int channel, int method, int audioData, int programType, int routing,
                        const QJSValue& callback = QJSValue(), int timeout = -1);

  Q_INVOKABLE void setMuted(bool muted, const QJSValue& callback = QJSValue(), int timeout = -1);

  Q_INVOKABLE void requestChannelInfo(int channel, const QJSValue& callback = QJSValue(),
                                      int timeout = -1);
  Q_INVOKABLE void requestChannelInfo(int channel, bool next, const QJSValue& callback = QJSValue(),
                                      int timeout = -1);
  Q_INVOKABLE void requestChannelInfo(int channel, bool next, int programType,
                                      const QJSValue& callback = QJSValue(), int timeout = -1);

  Q_INVOKABLE void requestExtendedChannelInfo(int channel, const QJSValue& callback = QJSValue(),
                                              int timeout = -1);

  Q_INVOKABLE void monitor(int channel, const QJSValue& callback = QJSValue(), int timeout = -1);
  Q_INVOKABLE void monitor(int channel, corvane::Receiver::MonitorLabels labels,
                           const QJSValue& callback = QJSValue(), int timeout = -1);

  Q_INVOKABLE void requestRadioId(const QJSValue& callback = QJSValue(), int timeout = -1);
  Q_INVOKABLE void requestChipsetInfo(const QJSValue& callback = QJSValue(), int timeout = -1);
  Q_INVOKABLE void requestSignalQuality(const QJSValue& callback = QJSValue(), int timeout = -1);

  // Fulfilled once written, or at once: these wait for no reply, so take no deadline.
  Q_INVOKABLE void sendCommand(const QString& hex, const QJSValue& callback = QJSValue());
  Q_INVOKABLE void sendCommand(const QString& hex, corvane::Receiver::Framing framing,
                               const QJSValue& callback = QJSValue());
  Q_INVOKABLE void requestProgressInfo(const QJSValue& callback = QJSValue());
  Q_INVOKABLE void requestProgressInfo(int lowestToRegister, const QJSValue& callback = QJSValue());

  Q_INVOKABLE void call(const QString& member, const QVariantList& args = {},
                        const QJSValue& callback = QJSValue());

 private:
  template <typename T>
  void answer(QFuture<T> future, const QJSValue& callback);
};

// The reply types and Error as QML value types.
// The enums of Error and TuneReply by names with capitals (ReceiverError.ReplyTimeout,
// TuneReply.Changed; JavaScript has an Error of its own). Uncreatable object types, since
// QML's tools read the enums of object types only.
class ReceiverErrorEnums : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ReceiverError)
  QML_UNCREATABLE("ReceiverError only names the error numbers")
  QML_EXTENDED_NAMESPACE(corvane::Error)
};
class TuneReplyEnums : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(TuneReply)
  QML_UNCREATABLE("TuneReply only names the statuses of a tune reply")
  QML_EXTENDED_NAMESPACE(corvane::TuneReply)
};
struct ErrorValue {
  Q_GADGET
  QML_FOREIGN(corvane::Error)
  QML_VALUE_TYPE(error)
};
struct TuneReplyValue {
  Q_GADGET
  QML_FOREIGN(corvane::TuneReply)
  QML_VALUE_TYPE(tuneReply)
};
struct PowerUpReplyValue {
  Q_GADGET
  QML_FOREIGN(corvane::PowerUpReply)
  QML_VALUE_TYPE(powerUpReply)
};
struct ChipsetInfoValue {
  Q_GADGET
  QML_FOREIGN(corvane::ChipsetInfo)
  QML_VALUE_TYPE(chipsetInfo)
};
struct ChannelInfoValue {
  Q_GADGET
  QML_FOREIGN(corvane::ChannelInfo)
  QML_VALUE_TYPE(channelInfo)
};
struct ExtendedChannelInfoValue {
  Q_GADGET
  QML_FOREIGN(corvane::ExtendedChannelInfo)
  QML_VALUE_TYPE(extendedChannelInfo)
};
struct SignalQualityValue {
  Q_GADGET
  QML_FOREIGN(corvane::SignalQuality)
  QML_VALUE_TYPE(signalQuality)
};
struct LabelUpdateValue {
  Q_GADGET
  QML_FOREIGN(corvane::LabelUpdate)
  QML_VALUE_TYPE(labelUpdate)
};
struct ArtistTitleUpdateValue {
  Q_GADGET
  QML_FOREIGN(corvane::ArtistTitleUpdate)
  QML_VALUE_TYPE(artistTitleUpdate)
};
struct SongTimeValue {
  Q_GADGET
  QML_FOREIGN(corvane::SongTime)
  QML_VALUE_TYPE(songTime)
};
struct RawFrameValue {
  Q_GADGET
  QML_FOREIGN(corvane::RawFrame)
  QML_VALUE_TYPE(rawFrame)
};
struct ProgressInfoValue {
  Q_GADGET
  QML_FOREIGN(corvane::ProgressInfo)
  QML_VALUE_TYPE(progressInfo)
};

}  // namespace corvane::qml
