// SPDX-License-Identifier: MIT
#pragma once
// One connection to an MQTT broker, on libmosquitto, for a Qt program.
//
// libmosquitto runs its network loop on a thread of its own, where it also reconnects with
// back-off when the broker goes away. Its callbacks arrive on that thread; the client hands
// each one to the thread that owns it, so its users see ordinary signals and never a lock.
// Publishing is safe from any thread, as libmosquitto's own queue takes the message.

#include <QByteArray>
#include <QObject>
#include <QString>

struct mosquitto;
struct mosquitto_message;

namespace corvane::mqtt {

struct BrokerSettings {
  QString host = QStringLiteral("localhost");
  int port = 0;  // 0: 1883, or 8883 with TLS
  QString clientId;
  QString username;
  QByteArray password;  // never logged, never shown
  QString caFile;       // TLS with this CA when set
  int protocol = 4;     // 4: MQTT 3.1.1, 5: MQTT 5
  int keepAliveSeconds = 30;
  int reconnectMinSeconds = 1;
  int reconnectMaxSeconds = 60;
  QString willTopic;
  QByteArray willPayload;

  int effectivePort() const { return port ? port : caFile.isEmpty() ? 1883 : 8883; }
};

class Client : public QObject {
  Q_OBJECT
 public:
  explicit Client(BrokerSettings settings, QObject* parent = nullptr);
  ~Client() override;

  // Starts connecting; false with a reason when the settings cannot be used at all (a bad CA
  // file, a host that is no name). A broker that is not there yet is tried again with back-off.
  bool start(QString* why);
  // Sends a clean disconnect (so the will is not published) and stops the loop.
  void stop();

  bool isConnected() const { return connected_; }
  // QoS 1. False when libmosquitto refused to queue it.
  bool publish(const QString& topic, const QByteArray& payload, bool retain);
  bool subscribe(const QString& pattern);

 signals:
  void connected();
  // The broker refused the connection (rc is its reason code) or the connection was lost.
  void connectFailed(int rc, const QString& reason);
  void disconnected(int rc);
  void messageReceived(const QString& topic, const QByteArray& payload);

 private:
  static void onConnect(mosquitto*, void* self, int rc);
  static void onDisconnect(mosquitto*, void* self, int rc);
  static void onMessage(mosquitto*, void* self, const mosquitto_message* message);

  BrokerSettings settings_;
  mosquitto* mosq_ = nullptr;
  bool connected_ = false;
  bool looping_ = false;
};

}  // namespace corvane::mqtt
