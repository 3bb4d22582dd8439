// SPDX-License-Identifier: MIT
#include "app/single_instance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QUrl>

namespace corvane::radio {

namespace {
const QString kInterface = QStringLiteral("org.freedesktop.Application");
// A radio that holds the name but does not answer within this is taken as hung.
constexpr int kHandOverMs = 10'000;

QVariant unwrapped(const QVariant& value) {
  return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}
}  // namespace

// org.freedesktop.Application, as desktops call it on the desktop entry's id: Activate raises,
// ActivateAction("connect", [device]) and ("tune", [channel]) carry a second start's arguments.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
 public:
  explicit ApplicationAdaptor(SingleInstance* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}

 public slots:
  void Activate(const QVariantMap& platformData) { owner_->activate(platformData); }
  void Open(const QStringList& uris, const QVariantMap& platformData) {
    // A device given as a file's address, as a file manager would.
    for (const QString& uri : uris)
      if (uri.startsWith(QLatin1String("file://")))
        owner_->activateAction(QStringLiteral("connect"), {QUrl(uri).toLocalFile()});
    owner_->activate(platformData);
  }
  void ActivateAction(const QString& name, const QVariantList& parameters,
                      const QVariantMap& platformData) {
    owner_->activateAction(name, parameters);
    owner_->activate(platformData);
  }

 private:
  SingleInstance* owner_;
};

QString SingleInstance::serviceName() {
  const QString id = QGuiApplication::desktopFileName();
  return id.isEmpty() ? QStringLiteral("example.corvane.Radio") : id;
}

QString SingleInstance::objectPath() {
  // The name's dots as slashes, as org.freedesktop.Application has it.
  return QLatin1Char('/') + QString(serviceName()).replace(QLatin1Char('.'), QLatin1Char('/'));
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
  new ApplicationAdaptor(this);
}

SingleInstance::~SingleInstance() {
  if (!claimed_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(objectPath());
  bus.unregisterService(serviceName());
}

SingleInstance::Claim SingleInstance::claim() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return Claim::NoBus;
  // The object first: a second start that finds the name finds someone to answer it.
  if (!bus.registerObject(objectPath(), this, QDBusConnection::ExportAdaptors)) return Claim::NoBus;
  // No queueing and no replacing: of two started at once, one holds the name, the other hands
  // over to it.
  const auto reply =
      bus.interface()->registerService(serviceName(), QDBusConnectionInterface::DontQueueService,
                                       QDBusConnectionInterface::DontAllowReplacement);
  if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
    claimed_ = true;
    return Claim::Claimed;
  }
  bus.unregisterObject(objectPath());
  return reply.isValid() ? Claim::HeldByAnother : Claim::NoBus;
}

bool SingleInstance::handOver(const QString& device, int channel, QString* why) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The desktop's tokens for raising a window, handed to the radio that raises it.
  QVariantMap platformData;
  if (qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"))
    platformData.insert(QStringLiteral("activation-token"),
                        qEnvironmentVariable("XDG_ACTIVATION_TOKEN"));
  if (qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID"))
    platformData.insert(QStringLiteral("desktop-startup-id"),
                        qEnvironmentVariable("DESKTOP_STARTUP_ID"));
  const auto call = [&](const QString& method, const QVariantList& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(serviceName(), objectPath(), kInterface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus.call(message, QDBus::Block, kHandOverMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
      if (why) *why = reply.errorMessage();
      return false;
    }
    return true;
  };
  const auto action = [&](const QString& name, const QVariant& parameter) {
    return call(QStringLiteral("ActivateAction"), {name, QVariantList{parameter}, QVariantMap()});
  };
  if (!device.isEmpty() && !action(QStringLiteral("connect"), device)) return false;
  if (channel >= 0 && !action(QStringLiteral("tune"), channel)) return false;
  return call(QStringLiteral("Activate"), {platformData});
}

void SingleInstance::activate(const QVariantMap& platformData) {
  // Where the platform reads it (Wayland's activation), the token lets the window be raised.
  const QString token = platformData.value(QStringLiteral("activation-token")).toString();
  if (!token.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
  emit raiseRequested();
}

void SingleInstance::activateAction(const QString& name, const QVariantList& parameters) {
  const QVariant parameter = parameters.isEmpty() ? QVariant() : unwrapped(parameters.front());
  if (name == QLatin1String("connect") && !parameter.toString().isEmpty()) {
    emit deviceGiven(parameter.toString());
  } else if (name == QLatin1String("tune")) {
    bool ok = false;
    const int channel = parameter.toInt(&ok);
    if (ok && channel >= 0 && channel <= 255) emit channelGiven(channel);
  }
}

}  // namespace corvane::radio

#include "single_instance.moc"
