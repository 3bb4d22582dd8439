// SPDX-License-Identifier: MIT
#pragma once
// The one Qt thread every Receiver of the module lives on.
//
// A Receiver is a QObject: it must live on a thread that runs a Qt event loop and be called
// from there, and it delivers its replies as QFutures and its events as signals there. Python
// programs mostly have no Qt event loop at all, and call from any thread while holding the
// GIL. So the module keeps one loop thread: the application's, when the program already has a
// QCoreApplication (PySide, PyQt), else one of its own that it starts at the first Receiver
// and stops at exit. Every call is carried over to that thread with the GIL released; a
// caller that is itself on that thread runs the call directly.

#include <pybind11/pybind11.h>

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace corvane::python {

class LoopThread {
 public:
  static LoopThread& instance();
  // Which process's loop instance() is: it grows by one in the child of each fork().
  static int generation();

  // Around os.fork(): the loop thread waits, holding nothing, while the process forks, so
  // that the child inherits no lock it holds. In the child, where only the forking thread
  // lives on, the parent's loop (and every Receiver on it) is left behind untouched and the
  // next request starts a loop of the child's own.
  static void beforeFork();
  static void afterForkInParent();
  static void afterForkInChild();

  // Starts the loop if the program has none; the application's object otherwise; null once
  // the loop has stopped.
  QObject* context();
  // Whether the caller is on the loop thread. The loop first: the thread that first asks Qt
  // which thread it is becomes Qt's main one.
  bool onLoopThread();
  bool stopped() const { return stopped_; }

  // Runs job on the loop thread and gives its result; the GIL is released meanwhile.
  template <typename Job>
  auto run(Job job) -> decltype(job());

  // At the interpreter's exit: our own application ends and its thread is joined.
  void stop();

 private:
  void runOwnApplication();

  std::mutex mutex_;
  std::condition_variable ready_;
  QObject* context_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stopped_ = false;
  // The loop thread's rest during a fork: asked, taken, over.
  bool parkAsked_ = false;
  bool parked_ = false;
};

// A thread that would take the GIL back while the interpreter finalizes is ended by Python
// with a forced unwind, which C++ frames without the GIL (a noexcept destructor among them)
// turn into std::terminate. So once the exit has begun (beginExit(), the module's atexit
// handler), every other thread that comes back from the loop waits here instead, as a daemon
// thread waits for the GIL, until the process ends.
void beginExit();
// Waits (the GIL released) until every thread on its way back into Python is there; at the
// end of the module's atexit handler, so that none takes the GIL back while the interpreter
// finalizes: Python would end such a thread with an unwind that runs its C++ frames'
// destructors without the GIL.
void letReturningThreadsIn();
// The thread is about to take the GIL back; once the exit has begun, it waits for the end.
void enterPython();
void enteredPython();

// The GIL released for a scope, taken back at its end unless the exit has begun.
class ReleasedGil {
 public:
  ReleasedGil() : saved_(PyEval_SaveThread()) {}
  ReleasedGil(const ReleasedGil&) = delete;
  ReleasedGil& operator=(const ReleasedGil&) = delete;
  ~ReleasedGil() {
    enterPython();
    PyEval_RestoreThread(saved_);
    enteredPython();
  }

 private:
  PyThreadState* saved_;
};

template <typename Job>
auto LoopThread::run(Job job) -> decltype(job()) {
  using Result = decltype(job());
  // First: once stopped, the loop's application is gone, and with it the thread to compare.
  if (stopped_) throw std::runtime_error("corvane: the Qt event loop has stopped");
  if (onLoopThread()) return job();
  std::optional<std::conditional_t<std::is_void_v<Result>, int, Result>> result;
  std::exception_ptr failure;
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  bool done = false;
  context();  // the loop, started if need be
  {
    // Posted under the mutex stop() sets stopped_ with, so the job is ahead of the quit in
    // the loop's queue: it runs before the application goes, or is never posted at all.
    std::lock_guard lock(mutex_);
    if (stopped_ || !context_) throw std::runtime_error("corvane: the Qt event loop has stopped");
    QMetaObject::invokeMethod(
        context_,
        [&] {
          try {
            if constexpr (std::is_void_v<Result>) {
              job();
              result.emplace(0);
            } else {
              result.emplace(job());
            }
          } catch (...) {
            failure = std::current_exception();
          }
          std::lock_guard finished(doneMutex);
          done = true;
          doneChanged.notify_all();
        },
        Qt::QueuedConnection);
  }
  {
    ReleasedGil unlocked;
    std::unique_lock waiting(doneMutex);
    doneChanged.wait(waiting, [&] { return done; });
  }
  if (failure) std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<Result>) return std::move(*result);
}

}  // namespace corvane::python
