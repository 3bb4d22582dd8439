// SPDX-License-Identifier: MIT
#include "common/options.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace corvane::common {

void usage(const QString& what) {
  std::cerr << QCoreApplication::applicationName().toLocal8Bit().constData() << ": "
            << what.toLocal8Bit().constData() << std::endl;
  std::exit(2);
}

void parseOptions(QCommandLineParser& parser, const QCommandLineOption& required) {
  if (!parser.parse(QCoreApplication::arguments())) usage(parser.errorText());
  if (parser.isSet("help")) parser.showHelp(0);
  if (!parser.positionalArguments().isEmpty())
    usage("unexpected argument " + parser.positionalArguments().first());
  if (!parser.isSet(required))
    usage(QString("--%1 %2 is required").arg(required.names().first(), required.valueName()));
}

std::optional<HostPort> splitHostPort(const QString& text) {
  HostPort out{text, {}};
  if (text.startsWith('[')) {
    const qsizetype close = text.indexOf(']');
    if (close < 0 || (close + 1 < text.size() && text[close + 1] != ':')) return std::nullopt;
    out.host = text.mid(1, close - 1);
    if (close + 1 < text.size()) out.port = text.mid(close + 2);
  } else if (text.count(':') == 1) {
    const qsizetype colon = text.indexOf(':');
    out.host = text.left(colon);
    out.port = text.mid(colon + 1);
  }
  if (out.host.isEmpty()) return std::nullopt;
  // "host:" names a port, an empty one, which its check refuses: not the default port.
  if (out.port.isNull() && text.endsWith(':')) out.port = QStringLiteral("");
  return out;
}

std::optional<quint16> portNumber(const QString& text, quint16 least) {
  // Digits only: no sign, no spaces, no other base.
  if (text.isEmpty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  bool ok = false;
  const uint n = text.toUInt(&ok);
  if (!ok || n < least || n > 65535) return std::nullopt;
  return static_cast<quint16>(n);
}

bool isLoopback(const QString& host) {
  if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

std::optional<QByteArray> readSecretFile(const QString& path, qint64 most, QString* why) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    *why = "cannot read " + path;
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(f.handle(), &st) != 0 || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    *why = QString("%1 is open to others (mode %2): chmod 600 it")
               .arg(path)
               .arg(st.st_mode & 0777, 3, 8, QChar('0'));
    return std::nullopt;
  }
  QByteArray bytes = f.read(most);
  if (!f.atEnd()) {
    *why = path + " is too large";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace corvane::common
