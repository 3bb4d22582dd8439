// SPDX-License-Identifier: MIT
// A host that keeps the control's splash screen up, for looking at it on a real X server:
// InitializeXM shows the splash on a port that does not open, and is called again before the
// splash's two seconds end. Runs until its standard input closes.
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "control/xmcontrol.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  setenv("CORVANE_COM9", "/nonexistent/corvane-splash-port", 1);
  corvane::XMControl control;
  control.InitProperties();  // ShowSplash True
  auto show = [&] {
    int16_t port = 9;
    control.InitializeXM(port);
  };
  show();
  QTimer again;
  QObject::connect(&again, &QTimer::timeout, show);
  again.start(1000);
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char c;
    if (::read(STDIN_FILENO, &c, 1) <= 0) app.quit();
  });
  return app.exec();
}
