// SPDX-License-Identifier: MIT
#include "remote/proxy.h"

namespace corvane::remote {
namespace {

// A node of Forwarded's for= or of X-Forwarded-For: an address, perhaps quoted, an IPv6 one
// in brackets, either perhaps with a port. Null when it is none (unknown, an obfuscated name).
QHostAddress node(QByteArray text) {
  text = text.trimmed();
  if (text.startsWith('"') && text.endsWith('"') && text.size() >= 2)
    text = text.mid(1, text.size() - 2);
  if (text.startsWith('[')) {
    const qsizetype close = text.indexOf(']');
    return close < 0 ? QHostAddress() : QHostAddress(QString::fromLatin1(text.mid(1, close - 1)));
  }
  // An IPv4 address with a port; a bare IPv6 address has more than one colon.
  if (text.count(':') == 1) text = text.left(text.indexOf(':'));
  return QHostAddress(QString::fromLatin1(text));
}

}  // namespace

bool TrustedProxies::add(const QString& subnet) {
  QString text = subnet.trimmed();
  if (!text.contains('/')) {
    const QHostAddress a(text);
    if (a.isNull()) return false;
    text += a.protocol() == QAbstractSocket::IPv6Protocol ? "/128" : "/32";
  }
  const auto parsed = QHostAddress::parseSubnet(text);
  if (parsed.first.isNull() || parsed.second < 0) return false;
  subnets_ << parsed;
  return true;
}

bool TrustedProxies::trusts(const QHostAddress& address) const {
  bool mapped = false;
  const quint32 v4 = address.toIPv4Address(&mapped);
  const QHostAddress plain = mapped ? QHostAddress(v4) : address;
  for (const auto& subnet : subnets_)
    if (plain.isInSubnet(subnet)) return true;
  return false;
}

TrustedProxies::Client TrustedProxies::clientOf(const QHostAddress& peer,
                                                const QList<QByteArray>& forwarded,
                                                const QList<QByteArray>& forwardedFor,
                                                const QList<QByteArray>& forwardedProto) const {
  Client c{peer};
  if (!trusts(peer)) return c;
  // The hops, nearest last, each with the scheme it was reached by where it is said.
  QList<QPair<QHostAddress, QByteArray>> hops;
  if (!forwarded.isEmpty()) {
    for (const QByteArray& field : forwarded)
      for (const QByteArray& element : field.split(',')) {
        QPair<QHostAddress, QByteArray> hop;
        for (const QByteArray& pair : element.split(';')) {
          const qsizetype eq = pair.indexOf('=');
          if (eq < 0) continue;
          const QByteArray name = pair.left(eq).trimmed().toLower();
          if (name == "for") hop.first = node(pair.mid(eq + 1));
          if (name == "proto") hop.second = pair.mid(eq + 1).trimmed().toLower();
        }
        hops << hop;
      }
  } else {
    for (const QByteArray& field : forwardedFor)
      for (const QByteArray& element : field.split(','))
        hops << qMakePair(node(element), QByteArray());
    // One scheme for the whole way: what the nearest proxy was reached by.
    if (!hops.isEmpty() && !forwardedProto.isEmpty())
      hops.last().second = forwardedProto.last().split(',').last().trimmed().toLower();
  }
  // The scheme is the nearest proxy's word, as it heard its own client.
  if (!hops.isEmpty()) c.https = hops.last().second == "https";
  for (auto it = hops.crbegin(); it != hops.crend(); ++it) {
    // A hop that names no address ends what can be known: the proxy before it stands for it.
    if (it->first.isNull()) break;
    c.address = it->first;
    if (!it->second.isEmpty()) c.https = it->second == "https";
    if (!trusts(it->first)) break;
  }
  return c;
}

}  // namespace corvane::remote
