// SPDX-License-Identifier: MIT
// corvane-tune DEVICE [CHANNEL]: tunes a channel and prints what plays, through the Qt layer.
#include <corvane/qt/receiver.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  corvane::Receiver radio;
  radio.setDevice(argc > 1 ? argv[1] : "/dev/ttyUSB0");
  const int channel = argc > 2 ? std::atoi(argv[2]) : 8;
  QObject::connect(&radio, &corvane::Receiver::titleChanged, [&] {
    qInfo("%s - %s", qPrintable(radio.artist()), qPrintable(radio.title()));
  });
  QObject::connect(&radio, &corvane::Receiver::errorOccurred, [](const corvane::Error& e) {
    qCritical("error %s", qPrintable(e.toString()));
  });
  radio.open();
  radio.powerUp();
  radio.tune(channel);
  radio.monitor(channel);
  return app.exec();
}
