// SPDX-License-Identifier: MIT
#pragma once
// A real mosquitto broker on a free loopback port, with a configuration of the test's own, the
// real simulator and the real corvane-mqtt, and mosquitto's own clients to watch and command,
// for corvane-mqtt's tests and benchmark.

#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

namespace corvane::mqtt::testing {

using namespace std::chrono_literals;

// Runs the event loop until done() holds or the time is up; tells whether it holds.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s);
// Runs the event loop for this long.
void spinFor(std::chrono::milliseconds duration);

struct BrokerOptions {
  bool tls = false;  // the listener speaks TLS with a certificate of a test CA
  QString user;      // with a user: no anonymous clients, this user's password
  QString password;
  QByteArray acl;    // the text of an ACL file, when set
  QByteArray extra;  // more lines of configuration
};

class Broker {
 public:
  explicit Broker(BrokerOptions options = {});
  ~Broker();
  void start();
  void stop();
  quint16 port() const { return port_; }
  QString caFile() const { return dir_.filePath("ca.crt"); }
  // What mosquitto's clients need to reach it: host, port, and TLS and the user if any.
  QStringList clientArgs() const;

 private:
  void makeCertificates();
  BrokerOptions options_;
  QTemporaryDir dir_;
  quint16 port_ = 0;
  QProcess process_;
};

// A mosquitto_sub on one or more topic filters; every message as its topic, payload and flag.
class Subscriber {
 public:
  struct Message {
    QString topic;
    QByteArray payload;
    bool retained = false;
  };
  Subscriber(const Broker& broker, const QStringList& filters);
  ~Subscriber();
  // The messages so far.
  const std::vector<Message>& messages();
  // The last payload of a topic; null while none came.
  QByteArray last(const QString& topic);
  bool has(const QString& topic) { return !last(topic).isNull(); }
  // Waits for a message on the topic whose payload passes `accept` (any payload by default).
  bool waitFor(const QString& topic, const std::function<bool(const QByteArray&)>& accept = {},
               std::chrono::milliseconds timeout = 30s);
  bool waitForPayload(const QString& topic, const QByteArray& payload,
                      std::chrono::milliseconds timeout = 30s);
  // The index of the first message on the topic with this payload from index `from` on, or -1.
  qsizetype find(size_t from, const QString& topic, const QByteArray& payload);
  // Waits for a message on the topic with this payload among those from index `from` on.
  bool waitForPayloadAfter(size_t from, const QString& topic, const QByteArray& payload,
                           std::chrono::milliseconds timeout = 30s);
  // How many messages came on the topic (or, for a filter ending in '#', under it) from index
  // `from` on.
  size_t countFrom(size_t from, const QString& topic);

 private:
  void read();
  QProcess process_;
  QByteArray pending_;
  std::vector<Message> messages_;
};

// mosquitto_pub of one message (or, with several payloads, one message per line at once; with
// none, an empty one), retained if asked.
bool publish(const Broker& broker, const QString& topic, const QByteArrayList& payloads,
             bool retain = false);

QJsonObject jsonOf(const QByteArray& payload);

// The simulator on a link in a folder of its own, and corvane-mqtt on it.
class BridgeUnderTest {
 public:
  // Starts the simulator (with `simArgs` besides its own), and corvane-mqtt with the broker's
  // address and `args`. With a device of the caller's own, no simulator is started.
  BridgeUnderTest(const Broker& broker, QStringList args = {}, QString device = {},
                  QStringList simArgs = {});
  ~BridgeUnderTest();
  QString base() const { return QStringLiteral("corvane/receiver"); }
  QString topic(const QString& field) const { return base() + '/' + field; }
  qint64 pid() const { return bridge_.processId(); }
  bool isRunning() const { return bridge_.state() != QProcess::NotRunning; }
  QByteArray errors() { return errors_ += bridge_.readAllStandardError(); }
  // Ends corvane-mqtt with this signal and waits for it to end.
  void end(int signal);

  QTemporaryDir dir;

 private:
  void startSim(const QString& link, const QStringList& simArgs);
  QProcess sim_;
  QProcess bridge_;
  QByteArray errors_;
};

// corvane-mqtt's command line, run to its end: its exit status and what it wrote to stderr.
std::pair<int, QByteArray> runBridge(const QStringList& args);

}  // namespace corvane::mqtt::testing
