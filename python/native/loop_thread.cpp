// SPDX-License-Identifier: MIT
#include "python/native/loop_thread.h"

#include <QCoreApplication>
#include <QThread>

namespace py = pybind11;

namespace corvane::python {

// Chooses the loop thread on first need: context() adopts an existing application, or starts a
// thread and waits until runOwnApplication() has published its own. The mutex guards that choice,
// so concurrent first callers get the same object. stop() ends an owned thread only and leaves an
// adopted application alone.
LoopThread& LoopThread::instance() {
  static LoopThread* loop = new LoopThread;  // stopped at exit, never destroyed
  return *loop;
}

QObject* LoopThread::context() {
  std::unique_lock lock(mutex_);
  if (!context_) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      context_ = app;
    } else {
      thread_ = std::thread([this] { runOwnApplication(); });
      ready_.wait(lock, [this] { return context_ != nullptr; });
    }
  }
  return context_;
}

bool LoopThread::onLoopThread() {
  QObject* loop = context();
  return QThread::currentThread() == loop->thread();
}

void LoopThread::stop() {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) return;
  stopped_ = true;
  QMetaObject::invokeMethod(
      context_, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  // A callback still running on the loop thread may need this mutex, through context(), or the
  // GIL, so both are given up before the join.
  lock.unlock();
  py::gil_scoped_release unlocked;
  thread_.join();
}

void LoopThread::runOwnApplication() {
  static int argc = 1;
  static char name[] = "python-corvane";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  {
    std::lock_guard lock(mutex_);
    context_ = &app;
  }
  ready_.notify_all();
  app.exec();
  // Receivers left at exit go with the application.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace corvane::python
