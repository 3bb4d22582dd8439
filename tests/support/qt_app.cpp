// SPDX-License-Identifier: MIT
#include "tests/support/qt_app.h"

#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <cstdlib>

namespace corvane::testing {

void ensureQtApp() {
  if (QCoreApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "corvane_tests";
  static char* argv[] = {name, nullptr};
  // Lives as long as the process: Qt objects of static tests may outlive any scope.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

QApplication& qtApp() {
  ensureQtApp();
  return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

void spinFor(std::chrono::milliseconds duration) {
  ensureQtApp();
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  ensureQtApp();
  QCoreApplication::processEvents();
  if (done()) return true;
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
  tick.start(1);
  loop.exec();
  return done();
}

bool waitForExit(QProcess& process, std::chrono::milliseconds timeout) {
  if (process.state() == QProcess::NotRunning) return process.error() != QProcess::FailedToStart;
  return process.waitForFinished(static_cast<int>(timeout.count()));
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  ensureQtApp();
  bool expired = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] { expired = true; });
  guard.start(timeout);
  while (!done() && !expired) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

std::chrono::milliseconds processCpuTime() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  auto ms = [](const timeval& t) {
    return std::chrono::milliseconds(t.tv_sec * 1000 + t.tv_usec / 1000);
  };
  return ms(use.ru_utime) + ms(use.ru_stime);
}

}  // namespace corvane::testing
