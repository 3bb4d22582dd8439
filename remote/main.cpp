// SPDX-License-Identifier: MIT
// corvane-remote: one receiver for several clients on the network, through the Qt layer. A
// WebSocket at /ws speaks corvane-shell's protocol; a page at / is a remote control for a
// phone or a desktop.

#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <cstdio>
#include <iostream>

#include "qt/program_loop.h"
#include "qt/receiver.h"
#include "remote/server.h"

namespace {

using corvane::remote::Settings;

[[noreturn]] void usage(const QString& what) {
  std::cerr << "corvane-remote: " << what.toLocal8Bit().constData() << std::endl;
  std::exit(2);
}

bool isLoopback(const QHostAddress& a) {
  return a.isLoopback();
}

// ADDR:PORT, [IPv6]:PORT, or ADDR alone for the default port.
void parseListen(const QString& text, Settings& s) {
  QString host = text;
  QString port;
  if (text.startsWith('[')) {
    const qsizetype close = text.indexOf(']');
    if (close < 0) usage("--listen wants ADDR:PORT, not " + text);
    host = text.mid(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') usage("--listen wants ADDR:PORT, not " + text);
      port = text.mid(close + 2);
    }
  } else if (text.count(':') == 1) {
    host = text.section(':', 0, 0);
    port = text.section(':', 1);
  }
  if (host == "localhost") host = "127.0.0.1";
  if (!s.address.setAddress(host)) usage("--listen wants an IP address, not " + host);
  if (!port.isNull()) {
    bool ok = false;
    const uint n = port.toUInt(&ok);
    if (!ok || n > 65535) usage("--listen wants a port 0-65535, not " + port);
    s.port = static_cast<quint16>(n);
  }
}

QByteArray readSmallFile(const QString& name, const char* option) {
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) usage(QString("%1: cannot read %2").arg(option, name));
  QByteArray bytes = f.read(64 * 1024);
  if (!f.atEnd()) usage(QString("%1: %2 is too large").arg(option, name));
  return bytes;
}

qint64 positive(const QCommandLineParser& parser, const QCommandLineOption& o, qint64 fallback) {
  if (!parser.isSet(o)) return fallback;
  bool ok = false;
  const qint64 n = parser.value(o).toLongLong(&ok);
  if (!ok || n < 1 || n > INT32_MAX)
    usage(QString("--%1 wants a positive number, not %2").arg(o.names().first(), parser.value(o)));
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("corvane-remote");
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Serves one receiver to several clients: corvane-shell's protocol on a WebSocket at /ws "
      "and a remote-control page at /.");
  parser.addHelpOption();
  const corvane::remote::Limits defaults;
  QCommandLineOption device("device", "The receiver's serial device.", "PATH");
  QCommandLineOption listen("listen",
                            QString("Address and port to serve on (default 127.0.0.1:%1).")
                                .arg(corvane::remote::kDefaultPort),
                            "ADDR:PORT");
  QCommandLineOption tokenFile("token-file", "Clients must present the token in FILE first.",
                               "FILE");
  QCommandLineOption tlsCert("tls-cert", "Serve https and wss with this certificate (PEM).",
                             "FILE");
  QCommandLineOption tlsKey("tls-key", "The certificate's private key (PEM).", "FILE");
  QCommandLineOption maxMessage(
      "max-message",
      QString("Largest message from a client (default %1).").arg(defaults.messageBytes), "BYTES");
  QCommandLineOption maxClients(
      "max-clients", QString("Most clients at once (default %1).").arg(defaults.clients), "N");
  QCommandLineOption maxRate("max-rate",
                             QString("Most statements per second per client (default %1).")
                                 .arg(defaults.statementsPerSecond),
                             "N");
  QCommandLineOption idle(
      "idle-timeout",
      QString("Seconds a client may stay silent (default %1).").arg(defaults.idleSeconds),
      "SECONDS");
  QCommandLineOption backlog(
      "max-backlog",
      QString("Most output waiting for a client (default %1).").arg(defaults.backlogBytes),
      "BYTES");
  parser.addOptions(
      {device, listen, tokenFile, tlsCert, tlsKey, maxMessage, maxClients, maxRate, idle, backlog});
  if (!parser.parse(QCoreApplication::arguments())) usage(parser.errorText());
  if (parser.isSet("help")) parser.showHelp(0);
  if (!parser.positionalArguments().isEmpty())
    usage("unexpected argument " + parser.positionalArguments().first());
  if (!parser.isSet(device)) usage("--device PATH is required");

  Settings settings;
  settings.device = parser.value(device);
  if (parser.isSet(listen)) parseListen(parser.value(listen), settings);
  settings.limits.messageBytes = positive(parser, maxMessage, defaults.messageBytes);
  settings.limits.clients = static_cast<int>(positive(parser, maxClients, defaults.clients));
  settings.limits.statementsPerSecond =
      static_cast<int>(positive(parser, maxRate, defaults.statementsPerSecond));
  settings.limits.idleSeconds = static_cast<int>(positive(parser, idle, defaults.idleSeconds));
  settings.limits.backlogBytes = positive(parser, backlog, defaults.backlogBytes);

  const bool loopback = isLoopback(settings.address);
  if (parser.isSet(tokenFile)) {
    QByteArray token = readSmallFile(parser.value(tokenFile), "--token-file");
    token = token.left(token.indexOf('\n') < 0 ? token.size() : token.indexOf('\n')).trimmed();
    if (token.isEmpty()) usage("--token-file: " + parser.value(tokenFile) + " holds no token");
    settings.token = token;
  } else if (!loopback) {
    usage("listening on " + settings.address.toString() +
          ", which is not loopback, needs --token-file FILE");
  }
  if (parser.isSet(tlsCert) != parser.isSet(tlsKey)) usage("--tls-cert and --tls-key go together");

  settings.tls = parser.isSet(tlsCert);
  corvane::Receiver receiver;
  corvane::remote::Server server(settings, receiver);
  if (parser.isSet(tlsCert)) {
    if (!QSslSocket::supportsSsl()) usage("TLS is not available: no TLS backend");
    const QByteArray pem = readSmallFile(parser.value(tlsCert), "--tls-cert");
    const QList<QSslCertificate> chain = QSslCertificate::fromData(pem, QSsl::Pem);
    if (chain.isEmpty()) usage("--tls-cert: no PEM certificate in " + parser.value(tlsCert));
    QSslKey key(readSmallFile(parser.value(tlsKey), "--tls-key"), QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
      key = QSslKey(readSmallFile(parser.value(tlsKey), "--tls-key"), QSsl::Ec, QSsl::Pem);
    if (key.isNull()) usage("--tls-key: no PEM private key in " + parser.value(tlsKey));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    server.http().sslSetup(tls);
  } else if (!loopback) {
    std::cerr << "corvane-remote: warning: serving " << settings.address.toString().toStdString()
              << " without TLS: the token and everything else cross the network in clear; "
                 "use --tls-cert and --tls-key"
              << std::endl;
  }

  receiver.setDevice(settings.device);
  receiver.setAutoReconnect(true);
  QObject::connect(&receiver, &corvane::Receiver::errorOccurred, [](const corvane::Error& e) {
    std::cerr << "corvane-remote: " << e.toString().toLocal8Bit().constData() << std::endl;
  });
  try {
    corvane::qt::await(server.attach());
  } catch (const corvane::Error& e) {
    std::cerr << "corvane-remote: " << e.toString().toLocal8Bit().constData() << std::endl;
    return 1;
  }
  try {
    corvane::qt::await(receiver.open());
  } catch (const corvane::Error& e) {
    std::cerr << "corvane-remote: cannot open " << settings.device.toLocal8Bit().constData() << ": "
              << e.toString().toLocal8Bit().constData() << std::endl;
    return 1;
  }
  QString why;
  if (!server.listen(&why)) {
    std::cerr << "corvane-remote: " << why.toStdString() << std::endl;
    return 1;
  }
  const bool ipv6 = settings.address.protocol() == QAbstractSocket::IPv6Protocol;
  std::cout << "corvane-remote: serving " << settings.device.toStdString() << " at "
            << (settings.tls ? "https" : "http") << "://" << (ipv6 ? "[" : "")
            << settings.address.toString().toStdString() << (ipv6 ? "]" : "") << ":"
            << server.port() << "/" << std::endl;
  corvane::qt::quitOnSignals();
  const int status = app.exec();
  corvane::qt::await(server.detach());
  return status;
}
