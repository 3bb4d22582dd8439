// SPDX-License-Identifier: MIT
// Another program on the serial line: opens the device named on the command line the way a
// serial terminal would, says "held" and keeps it until its standard input closes. With
// --corvane it first takes the device's lock as Corvane's own serial port does: another
// Corvane program.
#include <unistd.h>

#include <QCoreApplication>
#include <QSerialPort>
#include <cstdio>
#include <cstring>

#include "automation/failure.h"
#include "comm/device_lock.h"

int main(int argc, char** argv) {
  const bool corvane = argc == 3 && std::strcmp(argv[1], "--corvane") == 0;
  if (argc != 2 && !corvane) {
    std::fprintf(stderr, "usage: %s [--corvane] DEVICE\n", argv[0]);
    return 2;
  }
  const char* device = argv[argc - 1];
  QCoreApplication app(argc, argv);
  corvane::comm::DeviceLock lock;
  if (corvane) {
    try {
      lock = corvane::comm::DeviceLock::acquire(device);
    } catch (const corvane::Failure& f) {
      std::fprintf(stderr, "%s\n", f.what());
      return 1;
    }
  }
  QSerialPort port(QString::fromLocal8Bit(device));
  if (!port.open(QIODevice::ReadWrite)) {
    std::fprintf(stderr, "cannot open %s: %s\n", device, qPrintable(port.errorString()));
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  char c;
  while (::read(STDIN_FILENO, &c, 1) > 0) {
  }
  return 0;
}
