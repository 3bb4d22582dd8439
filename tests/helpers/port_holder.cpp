// Another program on the serial line: opens the device named on the command line the way a
// serial terminal would, says "held" and keeps it until its standard input closes.
#include <unistd.h>

#include <QCoreApplication>
#include <QSerialPort>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DEVICE\n", argv[0]);
    return 2;
  }
  QCoreApplication app(argc, argv);
  QSerialPort port(QString::fromLocal8Bit(argv[1]));
  if (!port.open(QIODevice::ReadWrite)) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], qPrintable(port.errorString()));
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  char c;
  while (::read(STDIN_FILENO, &c, 1) > 0) {
  }
  return 0;
}
