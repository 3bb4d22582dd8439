// SPDX-License-Identifier: MIT
#pragma once
// One radio per desktop: the first to start holds the application's name on the session bus
// (its desktop entry's id) and answers there as org.freedesktop.Application. A second start
// hands what it was given (a device, a channel) to the first, which raises its window, and
// ends. Without a session bus every start is a radio of its own, as before.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace corvane::radio {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // The bus name and the object the radio answers on.
  static QString serviceName();
  static QString objectPath();

  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  enum class Claim { Claimed, HeldByAnother, NoBus };
  // Takes the name, unless another radio holds it.
  Claim claim();
  // Asks the radio that holds the name to connect to the device (when one is given), tune
  // the channel (when not negative) and raise its window; false when it did not answer.
  static bool handOver(const QString& device, int channel, QString* why);

  // What the radio's own bus interface is asked; public for the adaptor.
  void activate(const QVariantMap& platformData);
  void activateAction(const QString& name, const QVariantList& parameters);

 signals:
  void raiseRequested();
  void deviceGiven(const QString& device);
  void channelGiven(int channel);

 private:
  bool claimed_ = false;
};

}  // namespace corvane::radio
