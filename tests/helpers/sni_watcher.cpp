// SPDX-License-Identifier: MIT
// A StatusNotifierItem host at its smallest, for the tests of programs that put an icon in a
// tray (KDE's, GNOME's AppIndicator extension): it holds org.kde.StatusNotifierWatcher on the
// session bus, says a host is there, and prints each item that registers with it. It ends on
// SIGTERM, as a panel does.
//
//   corvane_sni_watcher    (prints "ready", then "registered SERVICE PATH" for each item)
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <QStringList>
#include <csignal>
#include <cstdio>

namespace {

class Watcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ yes)
  Q_PROPERTY(int ProtocolVersion READ version)
 public:
  QStringList items() const { return items_; }
  bool yes() const { return true; }
  int version() const { return 0; }

 public slots:
  void RegisterStatusNotifierItem(const QString& serviceOrPath) {
    // An item names its service, or only its path on the connection that calls.
    const bool path = serviceOrPath.startsWith(QLatin1Char('/'));
    const QString service = path ? message().service() : serviceOrPath;
    const QString where = path ? serviceOrPath : QStringLiteral("/StatusNotifierItem");
    items_.push_back(service + where);
    std::printf("registered %s %s\n", qPrintable(service), qPrintable(where));
    std::fflush(stdout);
    emit StatusNotifierItemRegistered(service + where);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& item);
  void StatusNotifierItemUnregistered(const QString& item);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
};

int stopPipe[2];
void onTerm(int) {
  const char byte = 1;
  [[maybe_unused]] const auto n = ::write(stopPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  Watcher watcher;
  if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                          QDBusConnection::ExportAllContents) ||
      !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
    std::fprintf(stderr, "corvane_sni_watcher: cannot take the watcher's name\n");
    return 1;
  }
  if (::pipe(stopPipe) != 0) return 1;
  QSocketNotifier stop(stopPipe[0], QSocketNotifier::Read);
  QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
  std::signal(SIGTERM, onTerm);
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "sni_watcher.moc"
