// SPDX-License-Identifier: MIT
#pragma once
// Reverse proxies the remote trusts to say who their clients are. Behind one, every client
// has the proxy's address; from a trusted proxy only, the client's address is read from the
// Forwarded (or X-Forwarded-For) header, and every rule by address goes by it. Each proxy on
// the way appends the address it was reached from, and anyone may have written what stands
// before that: so the client is the right-most hop that is not itself a trusted proxy.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace corvane::remote {

class TrustedProxies {
 public:
  // ADDR or ADDR/PREFIX; false when it is neither.
  bool add(const QString& subnet);
  bool empty() const { return subnets_.isEmpty(); }
  bool trusts(const QHostAddress& address) const;

  struct Client {
    QHostAddress address;
    bool https = false;  // the client reached the proxy by https, as the proxy says
  };
  // Who is behind a trusted peer, by its Forwarded headers or, without them, its
  // X-Forwarded-For and X-Forwarded-Proto ones, in the order they came: the peer itself when
  // they name no one.
  Client clientOf(const QHostAddress& peer, const QList<QByteArray>& forwarded,
                  const QList<QByteArray>& forwardedFor,
                  const QList<QByteArray>& forwardedProto) const;

 private:
  QList<QPair<QHostAddress, int>> subnets_;
};

}  // namespace corvane::remote
