// SPDX-License-Identifier: MIT
#pragma once
// One connection to an MQTT broker, on libmosquitto, inside a Qt event loop.
//
// libmosquitto can run a thread of its own, but that thread gives up for good on some
// failures (a TLS handshake the broker's certificate fails) and cannot be stopped promptly
// while it waits to reconnect. So the client drives libmosquitto from the owner's event loop
// instead: a socket notifier reads and writes, a timer keeps the connection alive, and every
// lost or refused connection is tried again after a delay that doubles up to a maximum. All
// callbacks then come on the owner's thread, and no lock is needed.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <memory>

class QSocketNotifier;
struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;
typedef struct mqtt5__property mosquitto_property;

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
  int maxPacketBytes = 64 * 1024;  // MQTT 5: the largest packet the broker may send
  QString willTopic;
  QByteArray willPayload;

  int effectivePort() const { return port ? port : caFile.isEmpty() ? 1883 : 8883; }
};

class Client : public QObject {
  Q_OBJECT
 public:
  explicit Client(BrokerSettings settings, QObject* parent = nullptr);
  ~Client() override;

  // Starts connecting; false with a reason when the settings cannot be used at all. A broker
  // that is not there yet is tried again, with back-off.
  bool start(QString* why);
  // Sends a clean disconnect (so the will is not published) after what is queued.
  void stop();
  // Runs the event loop until the broker acknowledged every publish so far, or the time is up.
  bool waitForAcknowledgements(int milliseconds);

  bool isConnected() const { return connected_; }
  QString clientId() const { return settings_.clientId; }
  // QoS 1. False when libmosquitto refused to queue it.
  bool publish(const QString& topic, const QByteArray& payload, bool retain);
  // With `withRetained` false, the broker is asked (MQTT 5) not to send what it kept from
  // before; 3.1.1 cannot ask, and such messages come flagged as retained.
  bool subscribe(const QString& pattern, bool withRetained = true);

 signals:
  void connected();
  // A connection could not be made or was refused; another try follows in retrySeconds.
  void connectFailed(int rc, const QString& reason, int retrySeconds);
  void disconnected(int rc, int retrySeconds);
  // The session ended as soon as it began (or, on MQTT 5, the broker said so): another client
  // with the same id has it. The next try waits as long as after a refusal.
  void takenOver(bool brokerSaidSo, int retrySeconds);
  // `retained`: the broker kept it from before rather than passing it on as it came.
  void messageReceived(const QString& topic, const QByteArray& payload, bool retained);
  // The broker refused a publish or a subscription (`what` says which); once per topic.
  void refused(const QString& what, const QString& reason);
  // libmosquitto's own errors and warnings (a failed TLS handshake, for one).
  void libraryMessage(const QString& text);

 private:
  static void onConnect(mosquitto*, void* self, int rc);
  static void onDisconnect(mosquitto*, void* self, int rc);
  static void onMessage(mosquitto*, void* self, const mosquitto_message* message);
  static void onLog(mosquitto*, void* self, int level, const char* text);
  static void onPublish(mosquitto*, void* self, int mid, int reason, const mosquitto_property*);
  static void onSubscribe(mosquitto*, void* self, int mid, int count, const int* granted,
                          const mosquitto_property*);
  void refusedOnce(const QString& what, int reason);

  void connectNow();
  void watchSocket();
  void dropped(int rc, const QString& reason = {});
  void failed(int error);
  void flush();

  BrokerSettings settings_;
  mosquitto* mosq_ = nullptr;
  std::unique_ptr<QSocketNotifier> reader_;
  std::unique_ptr<QSocketNotifier> writer_;
  QTimer misc_;
  QTimer retry_;
  QTimer stable_;          // runs while the connection is young
  QTimer answer_;          // runs while a connection waits for the broker's answer
  QElapsedTimer attempt_;  // since the last try began
  int answerSeconds() const { return settings_.keepAliveSeconds; }
  int delaySeconds_ = 1;
  bool tried_ = false;  // connect once; reconnect after
  bool connected_ = false;
  bool stopping_ = false;
  QHash<int, QString> pending_;  // message id: the topic published or the filter subscribed
  QSet<QString> refusalsSaid_;
  QString refusal_;  // why the broker refused the last try, until the connection closes
};

}  // namespace corvane::mqtt
