// SPDX-License-Identifier: MIT
// corvane-mqtt: one receiver in home automation, through an MQTT broker, with Home
// Assistant's discovery.

#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <iostream>

#include "common/options.h"
#include "mqtt/bridge.h"
#include "mqtt/client.h"
#include "qt/program_loop.h"
#include "qt/receiver.h"

namespace {

using corvane::common::usage;
using corvane::mqtt::BrokerSettings;

// HOST, HOST:PORT or [IPv6]:PORT.
void parseBroker(const QString& text, BrokerSettings& s) {
  const auto split = corvane::common::splitHostPort(text);
  if (!split) usage("--broker wants HOST[:PORT], not " + text);
  s.host = split->host;
  if (!split->port.isNull()) {
    const auto port = corvane::common::portNumber(split->port, 1);
    if (!port) usage("--broker wants a port 1-65535, not " + split->port);
    s.port = *port;
  }
}

// The broker's account, one "key = value" a line, # for comments: host, port, client-id,
// username, password. The values never reach a log line or an error message.
void readCredentials(const QString& name, BrokerSettings& s) {
  QString why;
  const auto read = corvane::common::readSecretFile(name, 16 * 1024, &why);
  if (!read) usage("--credentials: " + why);
  const QByteArray& text = *read;
  int lineNumber = 0;
  for (const QByteArray& raw : text.split('\n')) {
    ++lineNumber;
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const qsizetype eq = line.indexOf('=');
    const QString where = QStringLiteral("--credentials: %1 line %2").arg(name).arg(lineNumber);
    if (eq < 0) usage(where + ": not key = value");
    const QByteArray key = line.left(eq).trimmed();
    const QByteArray value = line.mid(eq + 1).trimmed();
    if (key == "host") {
      s.host = QString::fromUtf8(value);
    } else if (key == "port") {
      const auto port = corvane::common::portNumber(QString::fromUtf8(value), 1);
      if (!port) usage(where + ": port wants 1-65535");
      s.port = *port;
    } else if (key == "client-id") {
      s.clientId = QString::fromUtf8(value);
    } else if (key == "username") {
      s.username = QString::fromUtf8(value);
    } else if (key == "password") {
      s.password = value;
    } else {
      usage(where + ": unknown key " + QString::fromUtf8(key.left(32)) +
            " (there are host, port, client-id, username, password)");
    }
  }
  if (!s.password.isNull() && s.username.isEmpty())
    usage("--credentials: " + name + " has a password but no username");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("corvane-mqtt");
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Publishes one receiver's state to an MQTT broker, takes power, mute and channel "
      "commands from it, and announces the receiver to Home Assistant.");
  parser.addHelpOption();
  const corvane::mqtt::BridgeSettings defaults;
  QCommandLineOption device("device", "The receiver's serial device.", "PATH");
  QCommandLineOption broker("broker", "The broker (default localhost, port 1883 or 8883 with TLS).",
                            "HOST[:PORT]");
  QCommandLineOption baseTopic("base-topic", "Topic the state goes under (default corvane/NODE).",
                               "TOPIC");
  QCommandLineOption credentials(
      "credentials", "The broker's host, port, client-id, username and password.", "FILE");
  QCommandLineOption tlsCa("tls-ca", "Speak TLS; the broker's certificate chains to FILE.", "FILE");
  QCommandLineOption insecure("insecure", "Allow a broker that is not on loopback without TLS.");
  QCommandLineOption version("mqtt-version", "3.1.1 (default) or 5.", "VERSION");
  QCommandLineOption discovery(
      "discovery-prefix",
      QString("Home Assistant's discovery prefix (default %1).").arg(defaults.discoveryPrefix),
      "PREFIX");
  parser.addOptions({device, broker, baseTopic, credentials, tlsCa, insecure, version, discovery});
  corvane::common::parseOptions(parser, device);

  const QString path = parser.value(device);
  const QString node = corvane::mqtt::nodeOf(path);
  BrokerSettings brokerSettings;
  if (parser.isSet(credentials)) readCredentials(parser.value(credentials), brokerSettings);
  if (parser.isSet(broker)) parseBroker(parser.value(broker), brokerSettings);
  if (parser.isSet(version)) {
    if (parser.value(version) == "3.1.1")
      brokerSettings.protocol = 4;
    else if (parser.value(version) == "5")
      brokerSettings.protocol = 5;
    else
      usage("--mqtt-version is 3.1.1 or 5, not " + parser.value(version));
  }
  if (parser.isSet(tlsCa)) brokerSettings.caFile = parser.value(tlsCa);
  if (brokerSettings.clientId.isEmpty()) brokerSettings.clientId = "corvane-mqtt-" + node;
  if (brokerSettings.caFile.isEmpty() && !corvane::common::isLoopback(brokerSettings.host) &&
      !parser.isSet(insecure))
    usage("the broker " + brokerSettings.host +
          " is not on loopback: use --tls-ca FILE, or --insecure to send everything in clear");

  corvane::mqtt::BridgeSettings bridgeSettings;
  bridgeSettings.node = "corvane_" + node;
  bridgeSettings.baseTopic =
      parser.isSet(baseTopic) ? parser.value(baseTopic) : QStringLiteral("corvane/") + node;
  if (!corvane::mqtt::isValidBaseTopic(bridgeSettings.baseTopic))
    usage(QString("--base-topic wants up to %1 characters of letters, digits, _ - . and /")
              .arg(corvane::mqtt::kMaxBaseTopic));
  if (parser.isSet(discovery)) bridgeSettings.discoveryPrefix = parser.value(discovery);
  if (!corvane::mqtt::isValidBaseTopic(bridgeSettings.discoveryPrefix))
    usage("--discovery-prefix wants letters, digits, _ - . and /");
  brokerSettings.willTopic = bridgeSettings.baseTopic + "/availability";
  brokerSettings.willPayload = "offline";

  corvane::Receiver receiver;
  receiver.setDevice(path);
  receiver.setAutoReconnect(true);
  corvane::mqtt::Client client(brokerSettings);
  corvane::mqtt::Bridge bridge(bridgeSettings, receiver, client);
  const QString where =
      QString("%1:%2").arg(brokerSettings.host).arg(brokerSettings.effectivePort());
  QObject::connect(&client, &corvane::mqtt::Client::connectFailed,
                   [where](int, const QString& reason) {
                     std::cerr << "corvane-mqtt: broker " << where.toStdString() << ": "
                               << reason.toStdString() << "; trying again" << std::endl;
                   });
  QObject::connect(&client, &corvane::mqtt::Client::disconnected, [where](int) {
    std::cerr << "corvane-mqtt: lost the broker " << where.toStdString() << "; reconnecting"
              << std::endl;
  });
  QObject::connect(&client, &corvane::mqtt::Client::libraryMessage, [where](const QString& text) {
    std::cerr << "corvane-mqtt: broker " << where.toStdString() << ": " << text.toStdString()
              << std::endl;
  });
  QString why;
  if (!client.start(&why)) {
    std::cerr << "corvane-mqtt: " << why.toStdString() << std::endl;
    return 1;
  }
  try {
    corvane::qt::await(receiver.open());
  } catch (const corvane::Error& e) {
    std::cerr << "corvane-mqtt: cannot open " << path.toLocal8Bit().constData() << ": "
              << e.toString().toLocal8Bit().constData() << std::endl;
    return 1;
  }
  std::cout << "corvane-mqtt: " << path.toStdString() << " on " << where.toStdString() << " under "
            << bridgeSettings.baseTopic.toStdString() << std::endl;
  corvane::qt::quitOnSignals();
  const int status = app.exec();
  // A clean disconnect sends no will: say it ourselves.
  client.publish(brokerSettings.willTopic, brokerSettings.willPayload, true);
  client.stop();
  return status;
}
