// SPDX-License-Identifier: MIT
#include "app/notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

namespace corvane::radio {

Notifier::Notifier(QObject* parent) : QObject(parent) {}

bool Notifier::show(const QString& summary, const QString& body, Kind kind) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());
  hints.insert(QStringLiteral("category"), kind == Kind::Song ? QStringLiteral("x-corvane.song")
                                                              : QStringLiteral("x-corvane.alert"));
  // The body is markup to some servers: a title with "&" or "<" must stay text.
  call << QStringLiteral("Corvane Radio") << ids_[index(kind)] << QStringLiteral("corvane-radio")
       << summary << body.toHtmlEscaped() << QStringList() << hints << -1;
  // Asynchronous: a slow or absent server never holds up the radio.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, kind](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<uint> reply = *w;
            if (!reply.isError()) ids_[index(kind)] = reply.value();
            w->deleteLater();
          });
  return true;
}

}  // namespace corvane::radio
