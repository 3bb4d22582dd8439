// SPDX-License-Identifier: MIT
// corvane-mqtt: one receiver in home automation, through an MQTT broker, with Home
// Assistant's discovery.

#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSysInfo>
#include <QTimer>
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
  // usage() has to end the program: the code after each call dereferences the value that was just
  // found missing.
  const auto split = corvane::common::splitHostPort(text);
  if (!split) usage("--broker wants HOST[:PORT], not " + text);
  s.host = split->host;
  // A null port means the text named none, and s.port then keeps what it had. With "port = 8884"
  // in the credentials file, "--broker otherhost" changes the host and still goes to 8884.
  if (!split->port.isNull()) {
    const auto port = corvane::common::portNumber(split->port, 1);
    if (!port) usage("--broker wants a port 1-65535, not " + split->port);
    s.port = *port;
  }
}

// The broker's account, one "key = value" a line, # for comments: host, port, client-id,
// username, password. The values never reach a log line or an error message.
void readCredentials(const QString& name, BrokerSettings& s) {
  // Fills only the fields whose keys appear, so the others keep their defaults and main() can lay
  // --broker over the result afterwards. The first line that cannot be used ends the program.
  QString why;
  const auto read = corvane::common::readSecretFile(name, 16 * 1024, &why);
  if (!read) usage("--credentials: " + why);
  const QByteArray& text = *read;
  int lineNumber = 0;
  for (const QByteArray& raw : text.split('\n')) {
    ++lineNumber;
    const QByteArray line = raw.trimmed();
    // Only a whole line can be a comment. In "password = a # b" the value is "a # b".
    if (line.isEmpty() || line.startsWith('#')) continue;
    // The first '=' divides the line, so a value may hold more of them: "password = a=b" gives the
    // value "a=b".
    const qsizetype eq = line.indexOf('=');
    const QString where = QStringLiteral("--credentials: %1 line %2").arg(name).arg(lineNumber);
    // The message gives the file and line number but not the text, since a line without '=' may be
    // a password on its own.
    if (eq < 0) usage(where + ": not key = value");
    const QByteArray key = line.left(eq).trimmed();
    const QByteArray value = line.mid(eq + 1).trimmed();
    // A key given twice is not refused: the later line replaces the earlier one.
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
      // Kept as the bytes in the file, with no conversion through QString, so a password that is
      // not valid UTF-8 reaches the broker unchanged.
      s.password = value;
    } else {
      // Shows the key alone, cut to 32 bytes. A misspelt "pasword = ..." is named without its
      // value.
      usage(where + ": unknown key " + QString::fromUtf8(key.left(32)) +
            " (there are host, port, client-id, username, password)");
    }
  }
  // Checked after the loop because username and password may come in either order.
  if (!s.password.isNull() && s.username.isEmpty())
    usage("--credentials: " + name + " has a password but no username");
}

}  // namespace

// Settings are gathered and checked before any object exists, so a bad command line touches
// neither broker nor device. Then the client starts, the receiver is opened, and the event loop
// runs until a signal or, with --remove-discovery, until the removal is done or times out. A
// failed start or open returns 1.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("corvane-mqtt");
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Publishes one receiver's state to an MQTT broker, takes power, mute and channel "
      "commands from it, and announces the receiver to Home Assistant.");
  parser.addHelpOption();
  // Made only so that the help text can show the built-in discovery prefix instead of a second
  // copy of it.
  const corvane::mqtt::BridgeSettings defaults;
  QCommandLineOption device("device",
                            "The receiver's serial device, or a corvane-remote's receiver: "
                            "unix:PATH, ws://HOST[:PORT] or wss://HOST[:PORT].",
                            "PATH");
  QCommandLineOption tokenFile(
      "token-file", "The token of a corvane-remote --device (default: $CORVANE_TOKEN_FILE).",
      "FILE");
  QCommandLineOption deviceCa(
      "device-tls-ca", "For a wss:// --device: trust the authorities in FILE besides the system's.",
      "FILE");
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
  QCommandLineOption nodeOption(
      "node",
      "The bridge's name: in the base topic and the client id (default: the device's file name).",
      "ID");
  QCommandLineOption removeDiscovery(
      "remove-discovery",
      "Take this receiver's entities out of Home Assistant (empty retained configs) and end.");
  QCommandLineOption discoveryCleanup(
      "discovery-cleanup", "On a clean shutdown, take the entities out of Home Assistant too.");
  parser.addOptions({device, broker, baseTopic, credentials, tlsCa, insecure, version, discovery,
                     nodeOption, removeDiscovery, discoveryCleanup, tokenFile, deviceCa});
  corvane::common::parseOptions(parser, device);

  const QString path = parser.value(device);
  // A node taken from the device path passes through the same check as a given one, as it becomes
  // part of topics and of the client id.
  const QString node =
      parser.isSet(nodeOption) ? parser.value(nodeOption) : corvane::mqtt::nodeOf(path);
  if (!corvane::mqtt::isValidNode(node))
    usage("--node wants 1-64 letters, digits, _ and -, not " + node.left(80));
  // The order decides who wins: the file is read first and --broker is laid over it, so the
  // command line overrides the file's host and, if it names one, its port.
  BrokerSettings brokerSettings;
  if (parser.isSet(credentials)) readCredentials(parser.value(credentials), brokerSettings);
  if (parser.isSet(broker)) parseBroker(parser.value(broker), brokerSettings);
  // The numbers stored are the protocol levels: 4 for 3.1.1 and 5 for 5. "--mqtt-version 4" is
  // refused, since 4 is not a name the user may give.
  if (parser.isSet(version)) {
    if (parser.value(version) == "3.1.1")
      brokerSettings.protocol = 4;
    else if (parser.value(version) == "5")
      brokerSettings.protocol = 5;
    else
      usage("--mqtt-version is 3.1.1 or 5, not " + parser.value(version));
  }
  if (parser.isSet(tlsCa)) {
    // Checked now, in words: libmosquitto would say "invalid function arguments" of a missing
    // file, and take a file of no certificates only to fail every handshake.
    const QString ca = parser.value(tlsCa);
    if (const QString problem = corvane::common::authorityFileProblem(ca); !problem.isEmpty())
      usage("--tls-ca " + problem);
    // A non-empty caFile is what turns TLS on. It also moves the default port from 1883 to 8883
    // and satisfies the loopback check below.
    brokerSettings.caFile = ca;
  }
  // Two hosts with a receiver each on ttyUSB0 are two clients.
  if (brokerSettings.clientId.isEmpty())
    brokerSettings.clientId = QStringLiteral("corvane-mqtt-%1-%2")
                                  .arg(corvane::mqtt::hostPart(QSysInfo::machineHostName()), node);
  // This has to come after the credentials file, --broker and --tls-ca, as each can change the
  // answer. Without TLS, the account and every command would cross the network readable, so a host
  // beyond loopback needs an explicit --insecure.
  if (brokerSettings.caFile.isEmpty() && !corvane::common::isLoopback(brokerSettings.host) &&
      !parser.isSet(insecure))
    usage("the broker " + brokerSettings.host +
          " is not on loopback: use --tls-ca FILE, or --insecure to send everything in clear");

  corvane::mqtt::BridgeSettings bridgeSettings;
  bridgeSettings.node = node;
  bridgeSettings.baseTopic =
      parser.isSet(baseTopic) ? parser.value(baseTopic) : QStringLiteral("corvane/") + node;
  // The allowed characters leave out the MQTT wildcards # and +, which may not stand in a topic
  // that is published to. A default built from the node is checked like a given one.
  if (!corvane::mqtt::isValidBaseTopic(bridgeSettings.baseTopic))
    usage(QString("--base-topic wants up to %1 characters of letters, digits, _ - . and /")
              .arg(corvane::mqtt::kMaxBaseTopic));
  if (parser.isSet(discovery)) bridgeSettings.discoveryPrefix = parser.value(discovery);
  if (!corvane::mqtt::isValidBaseTopic(bridgeSettings.discoveryPrefix))
    usage("--discovery-prefix wants letters, digits, _ - . and /");
  bridgeSettings.removeOnly = parser.isSet(removeDiscovery);
  // A run that only removes discovery leaves the will empty, so its death does not mark the
  // receiver offline. The publish of the will at the end of main() is not reached in that mode.
  if (!bridgeSettings.removeOnly) {
    brokerSettings.willTopic = bridgeSettings.baseTopic + "/availability";
    brokerSettings.willPayload = "offline";
  }

  corvane::Receiver receiver;
  receiver.setDevice(path);
  // Checked now, in words; the Receiver reads the token again at each connection.
  if (parser.isSet(tokenFile)) {
    QString why;
    // Only the outcome counts here; the token's bytes are thrown away.
    if (!corvane::common::readSecretFile(parser.value(tokenFile), 4096, &why))
      usage("--token-file: " + why);
    receiver.setTokenFile(parser.value(tokenFile));
  }
  if (parser.isSet(deviceCa)) {
    const QString ca = parser.value(deviceCa);
    if (const QString problem = corvane::common::authorityFileProblem(ca); !problem.isEmpty())
      usage("--device-tls-ca " + problem);
    receiver.setCaFile(ca);
  }
  receiver.setAutoReconnect(true);
  corvane::mqtt::Client client(brokerSettings);
  // The bridge works on the receiver and client declared above it. Locals are destroyed in reverse
  // order, so it goes before the two objects it uses.
  corvane::mqtt::Bridge bridge(bridgeSettings, receiver, client);
  // effectivePort() and not port, which may still be 0 for the default: the messages then say
  // "localhost:1883".
  const QString where =
      QString("%1:%2").arg(brokerSettings.host).arg(brokerSettings.effectivePort());
  // All handlers are connected before start(), so that what happens on the first try is printed
  // too.
  QObject::connect(&client, &corvane::mqtt::Client::connectFailed,
                   [where](int, const QString& reason, int retry) {
                     std::cerr << "corvane-mqtt: broker " << where.toStdString() << ": "
                               << reason.toStdString() << "; trying again in " << retry << " s"
                               << std::endl;
                   });
  QObject::connect(&client, &corvane::mqtt::Client::disconnected, [where](int, int retry) {
    std::cerr << "corvane-mqtt: lost the broker " << where.toStdString() << "; reconnecting in "
              << retry << " s" << std::endl;
  });
  const QString clientId = brokerSettings.clientId;
  QObject::connect(
      &client, &corvane::mqtt::Client::takenOver, [where, clientId](bool said, int retry) {
        const std::string id = "\"" + clientId.toStdString() + "\"";
        std::cerr << "corvane-mqtt: "
                  << (said ? "broker " + where.toStdString() +
                                 ": the session was taken over by another client with the id " + id
                           : "lost the broker " + where.toStdString() +
                                 " right after connecting, as when another client with the id " +
                                 id + " takes the session over")
                  << " (give each bridge an id of its own); reconnecting in " << retry << " s"
                  << std::endl;
      });
  QObject::connect(&client, &corvane::mqtt::Client::refused,
                   [where](const QString& what, const QString& reason) {
                     std::cerr << "corvane-mqtt: broker " << where.toStdString() << " refused "
                               << what.toStdString() << ": " << reason.toStdString()
                               << " (said once; see the broker's ACL)" << std::endl;
                   });
  // The note is its own connection's context object. Deleting it after the first connection also
  // cuts the connection, so a reconnect does not print it again.
  if (brokerSettings.protocol != 5) {
    auto* note = new QObject(&client);
    QObject::connect(&client, &corvane::mqtt::Client::connected, note, [note] {
      std::cerr << "corvane-mqtt: note: on MQTT 3.1.1 a broker drops a publish it refuses "
                   "without a word, so refusals cannot be seen here; --mqtt-version 5 shows them"
                << std::endl;
      // deleteLater() and not delete, because this lambda is still running on behalf of the
      // object.
      note->deleteLater();
    });
  }
  QObject::connect(&client, &corvane::mqtt::Client::libraryMessage, [where](const QString& text) {
    std::cerr << "corvane-mqtt: broker " << where.toStdString() << ": " << text.toStdString()
              << std::endl;
  });
  QString why;
  if (!client.start(&why)) {
    std::cerr << "corvane-mqtt: " << why.toStdString() << std::endl;
    return 1;
  }
  // A device that cannot be opened at the start ends the program with 1, whereas a broker that is
  // absent is waited for.
  try {
    corvane::qt::await(receiver.open());
  } catch (const corvane::Error& e) {
    std::cerr << "corvane-mqtt: cannot open " << path.toLocal8Bit().constData() << ": "
              << e.toString().toLocal8Bit().constData() << std::endl;
    return 1;
  }
  std::cout << "corvane-mqtt: " << path.toStdString() << " on " << where.toStdString() << " under "
            << bridgeSettings.baseTopic.toStdString() << std::endl;
  // Makes a signal leave app.exec() normally, so that the farewell after the loop still runs.
  corvane::qt::quitOnSignals();
  if (bridgeSettings.removeOnly) {
    // The receiver says who it is and the broker takes the removal, or this gives up.
    int status = 1;
    // Only this handler sets status to 0. A signal or the timeout leaves it at 1, so success is
    // not reported for a removal that did not happen.
    QObject::connect(&bridge, &corvane::mqtt::Bridge::discoveryRemoved, &app, [&status] {
      status = 0;
      QCoreApplication::exit(0);
    });
    QTimer::singleShot(60'000, &app, [] {
      std::cerr << "corvane-mqtt: --remove-discovery: the receiver's radio ID or the broker did "
                   "not come in 60 s"
                << std::endl;
      QCoreApplication::exit(1);
    });
    app.exec();
    // discoveryRemoved alone does not prove that the broker has the empty configs, so the result
    // is 0 only if it acknowledges them within 30 s. After a failure the wait is skipped.
    if (status == 0 && !client.waitForAcknowledgements(30'000)) status = 1;
    client.stop();
    return status;
  }
  const int status = app.exec();
  // Comes before the wait below, so that its publishes are among those waited for.
  if (parser.isSet(discoveryCleanup)) bridge.removeDiscovery();
  // A clean disconnect sends no will: say it ourselves.
  client.publish(brokerSettings.willTopic, brokerSettings.willPayload, true);
  // Without this wait the process could end with "offline" still queued. The result is ignored: a
  // broker that is away costs up to 5 s and does not change the exit status.
  client.waitForAcknowledgements(5000);
  client.stop();
  return status;
}
