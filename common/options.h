// SPDX-License-Identifier: MIT
#pragma once
// What the daemons' command lines share: how a bad option ends the program, host and port, what
// loopback is, and how a file of secrets is read.

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <QUrl>
#include <optional>

namespace corvane::common {

// "<program>: <what>" on standard error, and status 2.
[[noreturn]] void usage(const QString& what);

// Parses the program's arguments, as usage() says what is wrong; --help shows the options and
// ends; the option `required` must be there and nothing but options may be.
void parseOptions(QCommandLineParser& parser, const QCommandLineOption& required);

// HOST, HOST:PORT or [IPv6]:PORT (an IPv6 address alone needs no brackets); the port as
// written, null when there is none. Nothing for brackets that do not close or a host that is
// empty.
struct HostPort {
  QString host;
  QString port;
};
std::optional<HostPort> splitHostPort(const QString& text);

// A port from `least` to 65535, or nothing.
std::optional<quint16> portNumber(const QString& text, quint16 least);

// localhost, or an address on loopback.
bool isLoopback(const QString& host);

// A small file of secrets (a token, a broker's account), whole. Refused, with why, when it
// cannot be read, holds more than `most` bytes, or is open to others than its owner (as ssh
// refuses such a key) by its mode or its access list; an access list may let this process's
// own user in, as systemd does for a service's credentials. The bytes never reach the reason.
std::optional<QByteArray> readSecretFile(const QString& path, qint64 most, QString* why);

// corvane-remote's port where an address names none.
inline constexpr quint16 kRemotePort = 8371;

// The WebSocket that ws://HOST[:PORT] or wss://HOST[:PORT] names: the remote's port and its
// path /ws unless the address gives others.
QUrl remoteWebSocketUrl(const QString& address);

// Why a file of authorities to trust (--tls-ca) cannot serve: unreadable, or no PEM
// certificate in it; empty when it can.
QString authorityFileProblem(const QString& path);

}  // namespace corvane::common
