// SPDX-License-Identifier: MIT
#pragma once
// What a program on corvane::Receiver needs around its event loop: waiting for a future
// without blocking the thread that fulfils it, and ending the loop on SIGTERM and SIGINT so
// that the program closes the port and says goodbye as on a normal quit. Header-only, for the
// programs' mains; not installed.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QSocketNotifier>

namespace corvane::qt {

// Runs the event loop until the future finishes: the Receiver fulfils its futures on this
// thread, so blocking here would wait for ever. Throws what the future failed with.
template <typename T>
void await(QFuture<T> future) {
  QEventLoop loop;
  QFutureWatcher<T> watcher;
  QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(future);
  if (!future.isFinished()) loop.exec();
  future.waitForFinished();
}

// A signal handler may only write: it wakes the event loop through a pipe, which quits.
inline int signalPipe[2] = {-1, -1};

inline void quitOnSignals() {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
  struct sigaction action {};
  action.sa_handler = [](int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
  };
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace corvane::qt
