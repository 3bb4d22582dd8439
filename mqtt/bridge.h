// SPDX-License-Identifier: MIT
#pragma once
// corvane-mqtt's bridge: one receiver's state out to a broker, and a few commands in.
//
// What a home-automation system needs is the receiver's state as it is now, also for a
// subscriber that comes late and after the broker restarts, and a handful of safe commands.
// So every value is kept as the text last published under its own retained topic, and only a
// change is published; on every (re)connection all of it goes out again, with the discovery
// configs, since a broker without persistence forgets retained messages. Commands come only
// on a few topics with small, checked payloads, at a bounded rate, and never from what the
// broker retained; anything else is answered on the error topic and changes nothing. On a
// broker shared with others, the bridge watches its own retained availability and configs
// and puts them right when someone else changes them, at a bounded rate.

#include <QMap>
#include <QObject>
#include <QSet>
#include <QTimer>

#include "common/token_bucket.h"
#include "lineup/lineup.h"
#include "mqtt/client.h"
#include "qt/receiver.h"

namespace corvane::mqtt {

struct BridgeSettings {
  QString baseTopic;  // corvane/<node>
  QString node;       // the bridge's name: in the base topic, the client id, the device's name
  QString discoveryPrefix = QStringLiteral("homeassistant");
  qint64 maxPayloadBytes = 256;  // one command
  int commandsPerSecond = 5;     // sustained, per bridge
  int commandBurst = 10;         // at once
  int signalPollSeconds = 30;    // how often the signal is asked for
  bool removeOnly = false;       // only take the configs out of Home Assistant
};

// The labels of one channel and its song arrive within moments of each other.
inline constexpr int kLabelsSettleMs = 1000;
// Configs and availability are said again at most this often, however many ask.
inline constexpr int kReassertMs = 10'000;
// How long the bridge's own messages may take to come back before another's count.
inline constexpr int kReassertSettleMs = 1000;

// The longest base topic accepted: every topic the bridge uses stays well within what brokers
// and Home Assistant take.
inline constexpr int kMaxBaseTopic = 128;
// A base topic of 1–128 characters, segments of letters, digits, '_', '-', '.', split by '/'.
bool isValidBaseTopic(const QString& topic);
// The device's name as an id: its file name, other characters than [A-Za-z0-9_-] as '_'.
QString nodeOf(const QString& device);
// A label as it is shown: the receiver gives a label cut to 16 characters and whole, in
// either order, so once the whole text is kept its cut does not replace it.
QString wholeText(const QString& kept, const QString& now);
// A node of 1–64 characters of [A-Za-z0-9_-].
bool isValidNode(const QString& node);
// A host name as a part of a client id: its first label, other characters than
// [A-Za-z0-9_-] as '_'.
QString hostPart(const QString& host);

class Bridge : public QObject {
  Q_OBJECT
 public:
  Bridge(BridgeSettings settings, Receiver& receiver, Client& client, QObject* parent = nullptr);

  // The state JSON as it would be published now.
  QByteArray stateJson() const;
  // Publishes an empty retained config for each entity, so that Home Assistant keeps no dead
  // device; nothing is announced after it.
  void removeDiscovery();

 signals:
  // With removeOnly: the removal is queued.
  void discoveryRemoved();

 private:
  void onConnected();
  void onMessage(const QString& topic, const QByteArray& payload, bool retained);
  void onBirth();
  void command(const QString& name, const QString& payload);
  void setChannel(const QString& payload);
  bool takeToken();
  void reportError(int number, const QString& description, const QString& source);

  struct State {
    bool power = false;
    bool muted = false;
    std::optional<int> channel;
    QString name, genre, artist, title;
    std::optional<int> elapsed, length, signal;
  };
  State currentState() const;
  void stateChanged();
  void publishState();
  QString availabilityTopic() const;
  QString deviceId() const;
  void watchConfigs();
  bool isOwnWatched(const QString& topic) const;
  void reassertSoon();
  void reassert();
  void publishAvailability();
  void publishDiscovery();
  void publishField(const QString& field, const QByteArray& value);
  void publishRetained(const QString& topic, const QByteArray& payload);
  void afterPowerUp();
  void watchChannel(int channel);
  QString optionOf(int channel) const;

  BridgeSettings settings_;
  Receiver& receiver_;
  Client& client_;
  lineup::Lineup lineup_;
  // What each retained topic holds, as last published on this connection.
  QMap<QString, QByteArray> published_;
  // What the broker holds of the watched ones among them, as it last told.
  QMap<QString, QByteArray> seen_;
  QSet<QString> reasserted_;        // said in the log once each
  QSet<QString> retainedCommands_;  // warned of once each
  QTimer reassert_;
  QElapsedTimer lastReassert_;
  QTimer settle_;
  QTimer soon_;
  QByteArray lastConnection_;
  bool removing_ = false;
  QString watchedDevice_;   // whose configs are watched on this connection
  QString artist_, title_;  // as last published, whole
  int songLength_ = -1;     // the length of the current song, from its last time report
  int lastElapsed_ = -1;
  common::TokenBucket tokens_;
  qint64 droppedCommands_ = 0;
};

}  // namespace corvane::mqtt
