// SPDX-License-Identifier: MIT
#include "tests/support/qt_app.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QProcess>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace corvane::testing {

void ensureQtApp() {
  if (QCoreApplication::instance()) return;
  // Must be set before the QApplication is constructed, because Qt picks its platform plugin then.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication keeps references to argc and argv, so they are static to live as long as it does.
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
  // Events already pending are handled first, so a condition they fulfil is seen without waiting
  // for a tick.
  QCoreApplication::processEvents();
  if (done()) return true;
  QEventLoop loop;
  QTimer tick;
  // Polls every millisecond, so a condition that changes without any Qt event, such as on another
  // thread, is noticed too.
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
  tick.start(1);
  loop.exec();
  // Asked once more, so a condition met just as the timeout fires still counts. `done` must
  // therefore bear being called again after it has held.
  return done();
}

void deliverPosted() {
  ensureQtApp();
  bool delivered = false;
  // Events of equal priority are delivered in posting order, so once this one runs, those queued
  // before it have run.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { delivered = true; }, Qt::QueuedConnection);
  while (!delivered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool waitForExit(QProcess& process, std::chrono::milliseconds timeout) {
  // A process that never started is also NotRunning; the error tells it from one that ended.
  if (process.state() == QProcess::NotRunning) return process.error() != QProcess::FailedToStart;
  return process.waitForFinished(static_cast<int>(timeout.count()));
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  ensureQtApp();
  bool expired = false;
  // Its expiry is an event in itself: it wakes the blocking processEvents below, which could
  // otherwise wait forever on a quiet loop.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] { expired = true; });
  guard.start(timeout);
  while (!done() && !expired) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

std::chrono::milliseconds processCpuDemand() {
  // Each thread's schedstat reads "<ns on a processor> <ns waiting in the run queue> <slices>".
  std::chrono::nanoseconds total{0};
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(task.path() / "schedstat");
    long long ran = 0, ready = 0;
    // A thread that ended since the listing has no readable file and is skipped. 3,000,000 ran and
    // 2,000,000 ready add 5 ms.
    if (stat >> ran >> ready) total += std::chrono::nanoseconds(ran + ready);
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(total);
}

// The sum covers all threads, so two that spin through 100 ms give about 200 ms.
std::chrono::milliseconds cpuTimeWhileSpinning(std::chrono::milliseconds duration) {
  auto before = processCpuDemand();
  spinFor(duration);
  return processCpuDemand() - before;
}

}  // namespace corvane::testing
