// SPDX-License-Identifier: MIT
// Another program on the serial line: opens the device named on the command line, says "held"
// and keeps it until its standard input closes. By default it opens the device the way a
// serial terminal on QSerialPort does (the kernel's exclusive mode and Qt's lock file); with
// --flock it takes the device as pyserial's exclusive=True does, flock() on its descriptor and
// nothing else. It shares no code with Corvane's own serial port, so that a fault there cannot
// hide behind the same fault here.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSerialPort>
#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool flock = argc == 3 && std::strcmp(argv[1], "--flock") == 0;
  if (argc != 2 && !flock) {
    std::fprintf(stderr, "usage: %s [--flock] DEVICE\n", argv[0]);
    return 2;
  }
  const char* device = argv[argc - 1];
  QCoreApplication app(argc, argv);
  QSerialPort port(QString::fromLocal8Bit(device));
  if (flock) {
    int fd = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      std::fprintf(stderr, "cannot lock %s: %s\n", device, std::strerror(errno));
      return 1;
    }
  } else if (!port.open(QIODevice::ReadWrite)) {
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
