// SPDX-License-Identifier: MIT
// corvane-remote: one receiver for several clients on the network, through the Qt layer. A
// WebSocket at /ws speaks corvane-shell's protocol; a page at / is a remote control for a
// phone or a desktop.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSslSocket>
#include <cstdio>
#include <iostream>

#include "common/options.h"
#include "qt/program_loop.h"
#include "qt/receiver.h"
#include "remote/secrets.h"
#include "remote/server.h"

namespace {

using corvane::common::usage;
using corvane::remote::Settings;

// ADDR:PORT, [IPv6]:PORT, or ADDR alone for the default port.
void parseListen(const QString& text, Settings& s) {
  auto split = corvane::common::splitHostPort(text);
  if (!split) usage("--listen wants ADDR:PORT, not " + text);
  // setAddress() parses literal addresses and looks no names up, so localhost has to become a
  // number first or it would be refused below.
  if (split->host == "localhost") split->host = "127.0.0.1";
  if (!s.address.setAddress(split->host)) usage("--listen wants an IP address, not " + split->host);
  // A null port means none was given, and s.port keeps the default it came with.
  if (!split->port.isNull()) {
    // Port 0 passes: it asks the system for any free port. The real number is then known only once
    // the server listens, so main prints server.port() and not this value.
    const auto port = corvane::common::portNumber(split->port, 0);
    if (!port) usage("--listen wants a port 0-65535, not " + split->port);
    s.port = *port;
  }
}

// A number in [1, most]: past `most` the limits would overflow or mean nothing.
qint64 inRange(const QCommandLineParser& parser, const QCommandLineOption& o, qint64 fallback,
               qint64 most) {
  // The fallback goes back unchecked; only what the user typed is held to the range.
  if (!parser.isSet(o)) return fallback;
  bool ok = false;
  const qint64 n = parser.value(o).toLongLong(&ok);
  // toLongLong() clears ok for an empty value, for trailing letters and for a number past 64 bits.
  // With most = 1024, 1 and 1024 pass, 0 and 1025 do not. As elsewhere here, the code after
  // usage() counts on it not returning.
  if (!ok || n < 1 || n > most)
    usage(QString("--%1 wants a number from 1 to %2, not %3")
              .arg(o.names().first())
              .arg(most)
              .arg(parser.value(o)));
  return n;
}

// A socket systemd handed over (socket activation): descriptor 3, meant for this process, a
// listening Unix stream socket. Nothing when none was handed over.
int handedOverSocket() {
  const char* pid = getenv("LISTEN_PID");
  const char* fds = getenv("LISTEN_FDS");
  // The environment is inherited, so these variables may have been meant for a parent: only a
  // matching pid makes descriptor 3 ours. Text that is no number reads as 0 and matches no pid. On
  // this early return the variables stay as they were.
  if (!pid || !fds || QByteArray(pid).toLongLong() != getpid()) return -1;
  const int count = QByteArray(fds).toInt();
  // Not for the processes this one starts.
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  // Zero lands here too, also when LISTEN_FDS was not a number: once the pid matches, anything but
  // one socket is an error, not "none handed over".
  if (count != 1)
    usage(QString("systemd handed over %1 sockets; corvane-remote takes one").arg(count));
  constexpr int fd = 3;
  int type = 0, listening = 0;
  socklen_t size = sizeof type;
  sockaddr_storage address{};
  socklen_t addressSize = sizeof address;
  // The order matters: each test runs only if those before it passed, so the address family is
  // read only after getsockname() has filled it in. getsockopt() writes the length back through
  // its last argument, hence size is set anew for the second call.
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM ||
      ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &(size = sizeof listening)) != 0 ||
      !listening || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressSize) != 0 ||
      address.ss_family != AF_UNIX)
    usage(
        "the socket systemd handed over is not a listening Unix stream socket "
        "(ListenStream=PATH)");
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  // The descriptor is now closed on exec, so child processes do not inherit it, and non-blocking,
  // with its other status flags kept.
  return fd;
}

// Reads at most 64 KiB and then asks whether anything is left, so a large file is never loaded
// whole: 65536 bytes pass, 65537 are refused. The option's name serves only the messages.
QByteArray readSmallFile(const QString& name, const char* option) {
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) usage(QString("%1: cannot read %2").arg(option, name));
  QByteArray bytes = f.read(64 * 1024);
  if (!f.atEnd()) usage(QString("%1: %2 is too large").arg(option, name));
  return bytes;
}

// The private key is a secret like the token: no one else may read it.
QByteArray readKey(const QString& name) {
  QString why;
  const auto key = corvane::common::readSecretFile(name, 64 * 1024, &why);
  if (!key) usage("--tls-key: " + why);
  return *key;
}

}  // namespace

// Works in a fixed order: options are checked into settings, then the server is built, given its
// TLS, attached to the receiver, and made to listen only once the receiver is open. A failure to
// attach, open or listen returns 1; after a normal run the event loop's own status is returned.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("corvane-remote");
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Serves one receiver to several clients: corvane-shell's protocol on a WebSocket at /ws "
      "and a remote-control page at /.");
  parser.addHelpOption();
  // One source for both the help texts and the fallbacks of inRange() below, so what the help
  // promises is what applies.
  const corvane::remote::Limits defaults;
  QCommandLineOption device("device", "The receiver's serial device.", "PATH");
  QCommandLineOption listen("listen",
                            QString("Address and port to serve on (default 127.0.0.1:%1).")
                                .arg(corvane::remote::kDefaultPort),
                            "ADDR:PORT");
  QCommandLineOption socket(
      "socket",
      "Also serve a local socket at PATH (only it, without --listen); its mode says who may "
      "connect, and no token is asked there.",
      "PATH");
  QCommandLineOption socketMode("socket-mode",
                                "The local socket's mode, in octal (default 0660); its group is "
                                "the remote's own.",
                                "MODE");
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
  QCommandLineOption maxWait(
      "max-wait",
      QString("Longest sleep or wait of a client, which holds up everyone's statements "
              "(default %1).")
          .arg(corvane::remote::Policy{}.longestWaitMs / 1000),
      "SECONDS");
  QCommandLineOption allowHost(
      "allow-host",
      "Also answer requests that name this host (a name or address the clients use to reach "
      "the remote, as through a reverse proxy); repeatable.",
      "NAME");
  QCommandLineOption trustProxy(
      "trust-proxy",
      "A reverse proxy at ADDR (or in ADDR/PREFIX) says who its clients are in Forwarded or "
      "X-Forwarded-For, and every rule by address goes by that; repeatable.",
      "ADDR[/PREFIX]");
  QCommandLineOption allowLifecycle(
      "allow-lifecycle", "Let clients call InitializeXM and CloseXM, which open and close ports.");
  QCommandLineOption allowRaw("allow-raw",
                              "Let clients send bytes of their own choosing to the receiver "
                              "(SendCommand, SendRawCommand…).");
  parser.addOptions({device, listen, socket, socketMode, tokenFile, tlsCert, tlsKey, maxMessage,
                     maxClients, maxRate, idle, backlog, maxWait, allowHost, trustProxy,
                     allowLifecycle, allowRaw});
  corvane::common::parseOptions(parser, device);

  Settings settings;
  settings.device = parser.value(device);
  if (parser.isSet(listen)) parseListen(parser.value(listen), settings);
  // -1 means no socket was handed over. This must come before settings.network is worked out
  // below: without --listen, either kind of local socket turns the network off, while with no
  // option and no handed-over socket it stays on.
  settings.socketDescriptor = handedOverSocket();
  settings.socketPath = parser.value(socket);
  // An absent option and an empty value both give an empty path, which later reads as "no local
  // socket"; only isSet() tells them apart.
  if (parser.isSet(socket) && settings.socketPath.isEmpty()) usage("--socket wants a PATH");
  // A local socket alone serves nothing on the network, unless --listen says so too.
  settings.network =
      parser.isSet(listen) || (!parser.isSet(socket) && settings.socketDescriptor < 0);
  if (parser.isSet(socketMode)) {
    bool ok = false;
    // Base 8 with or without the leading zero: 0660 and 660 both give 432. 680 fails, as 8 is no
    // octal digit, and 1660 is over 0777, so only the plain permission bits can be set.
    settings.socketMode = parser.value(socketMode).toUInt(&ok, 8);
    if (!ok || settings.socketMode > 0777)
      usage("--socket-mode wants an octal mode such as 0660, not " + parser.value(socketMode));
  }
  settings.limits.messageBytes = inRange(parser, maxMessage, defaults.messageBytes, 16 << 20);
  // The upper bounds here and below fit an int, so the casts lose nothing.
  settings.limits.clients = static_cast<int>(inRange(parser, maxClients, defaults.clients, 1024));
  settings.limits.statementsPerSecond =
      static_cast<int>(inRange(parser, maxRate, defaults.statementsPerSecond, 1000000));
  settings.limits.idleSeconds =
      static_cast<int>(inRange(parser, idle, defaults.idleSeconds, 7 * 24 * 3600));
  settings.limits.backlogBytes = inRange(parser, backlog, defaults.backlogBytes, 1 << 30);
  for (const QString& name : parser.values(allowHost)) {
    // An empty name needs its own test, since the pattern only looks for a forbidden character.
    // Colons and brackets are let through for IPv6 addresses.
    if (name.isEmpty() || name.contains(QRegularExpression("[^A-Za-z0-9.:_\\[\\]-]")))
      usage("--allow-host wants a host name or address, not " + name);
    // Host names ignore case, so one form is stored, without brackets: [FE80::1] becomes fe80::1.
    QString host = name.toLower();
    if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
    settings.allowedHosts << host;
  }
  for (const QString& subnet : parser.values(trustProxy))
    if (!settings.trustedProxies.add(subnet))
      usage("--trust-proxy wants ADDR or ADDR/PREFIX, not " + subnet);
  // The option counts in seconds, the policy in milliseconds: the default is divided for inRange()
  // and the result multiplied back, so 30 becomes 30000 and the most, a day, 86400000.
  settings.policy.longestWaitMs =
      1000 * inRange(parser, maxWait, settings.policy.longestWaitMs / 1000, 24 * 3600);
  // Neither option implies the other: --allow-raw leaves InitializeXM and CloseXM refused, and
  // --allow-lifecycle leaves SendCommand refused.
  settings.policy.lifecycle = parser.isSet(allowLifecycle);
  settings.policy.raw = parser.isSet(allowRaw);

  // With no network the address is not served at all, so it counts as loopback and asks for
  // neither a token nor the warning about TLS.
  const bool loopback =
      !settings.network || corvane::common::isLoopback(settings.address.toString());
  // A token file is honoured on loopback too; it is only required beyond it.
  if (parser.isSet(tokenFile)) {
    QString why;
    settings.token = corvane::remote::readToken(parser.value(tokenFile), &why);
    if (!settings.token) usage("--token-file: " + why);
  } else if (!loopback) {
    usage("listening on " + settings.address.toString() +
          ", which is not loopback, needs --token-file FILE");
  }
  // Unequal means exactly one of the two was given.
  if (parser.isSet(tlsCert) != parser.isSet(tlsKey)) usage("--tls-cert and --tls-key go together");

  settings.tls = parser.isSet(tlsCert);
  // Declared before the server, which holds to it by reference, so it is destroyed after it.
  corvane::Receiver receiver;
  corvane::remote::Server server(settings, receiver);
  if (parser.isSet(tlsCert)) {
    // Asked first, so that a missing backend is not reported as a bad certificate or key.
    if (!QSslSocket::supportsSsl()) usage("TLS is not available: no TLS backend");
    QString why;
    const auto tls = corvane::remote::serverTls(readSmallFile(parser.value(tlsCert), "--tls-cert"),
                                                readKey(parser.value(tlsKey)), &why);
    if (!tls)
      usage("--tls-cert " + parser.value(tlsCert) + " --tls-key " + parser.value(tlsKey) + ": " +
            why);
    server.setTls(*tls);
  } else if (!loopback) {
    // Only a warning: serving goes on. It goes to stderr because scripts read stdout.
    std::cerr << "corvane-remote: warning: serving " << settings.address.toString().toStdString()
              << " without TLS: the token and everything else cross the network in clear; "
                 "use --tls-cert and --tls-key"
              << std::endl;
  }

  receiver.setDevice(settings.device);
  receiver.setAutoReconnect(true);
  // Connected before attach() and open(), so errors signalled during start-up are logged as well
  // as later ones.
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
    // The first opening has to succeed: despite the automatic reconnection set above, an error
    // thrown here ends the program.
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
  // One line, the address last: scripts read the port from its end.
  std::cout << "corvane-remote: serving " << settings.device.toStdString();
  // Only one local socket is named, the handed-over one first.
  if (settings.socketDescriptor >= 0)
    std::cout << " on the socket systemd handed over";
  else if (!settings.socketPath.isEmpty())
    std::cout << " on the local socket " << settings.socketPath.toStdString();
  if (settings.network) {
    const bool ipv6 = settings.address.protocol() == QAbstractSocket::IPv6Protocol;
    std::cout << (settings.socketPath.isEmpty() && settings.socketDescriptor < 0 ? "" : " and")
              << " at " << (settings.tls ? "https" : "http") << "://" << (ipv6 ? "[" : "")
              << settings.address.toString().toStdString() << (ipv6 ? "]" : "") << ":"
              << server.port() << "/";
  }
  // endl also flushes: into a pipe, the line would otherwise sit in the buffer while the event
  // loop runs.
  std::cout << std::endl;
  corvane::qt::quitOnSignals();
  const int status = app.exec();
  // Awaited while server and receiver are both still alive; the status is kept from before it.
  corvane::qt::await(server.detach());
  return status;
}
