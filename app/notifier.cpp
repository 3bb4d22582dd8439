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

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

Notifier::Notifier(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected())
    bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
}

void Notifier::onActionInvoked(uint id, const QString& key) {
  // The server tells every client of every bubble's actions: only the radio's own count.
  for (Kind kind : {Kind::Song, Kind::Alert})
    if (id != 0 && ids_[index(kind)] == id) emit actionInvoked(kind, key);
}

bool Notifier::show(const QString& summary, const QString& body, Kind kind,
                    const QStringList& actions) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());
  hints.insert(QStringLiteral("category"), kind == Kind::Song ? QStringLiteral("x-corvane.song")
                                                              : QStringLiteral("x-corvane.alert"));
  // The body is markup to some servers: a title with "&" or "<" must stay text.
  call << QStringLiteral("Corvane Radio") << ids_[index(kind)] << QStringLiteral("corvane-radio")
       << summary << body.toHtmlEscaped() << actions << hints << -1;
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
