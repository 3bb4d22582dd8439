// SPDX-License-Identifier: MIT
#include "python/native/request.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUnhandledException>
#include <algorithm>
#include <chrono>

#include "python/native/casters.h"
#include "python/native/loop_thread.h"
#include "qt/receiver.h"

namespace py = pybind11;

namespace corvane::python {
namespace {

// Lets Python threads wait for, poll or be called back by a request that the loop thread
// completes. markDone() sets the flag and takes the callbacks under one mutex, so
// addDoneCallback() either queues before completion or calls directly. result() repeats short
// waits, then take() turns C++ failures into Python exceptions. The GIL is never acquired while
// that mutex is held, which keeps the two locks from deadlocking.
constexpr double kSignalCheckSeconds = 0.1;

[[noreturn]] void raiseError(int number, const QString& description, const std::string& source) {
  py::object error = Request::errorFactory()(number, description, source);
  // error_already_set picks up the pending Python error, so it must be set before the throw.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

}  // namespace

void Request::raise(int number, const QString& description, const std::string& source) {
  raiseError(number, description, source);
}

py::object& Request::errorFactory() {
  static py::object* factory = new py::object;  // outlives the interpreter's teardown
  return *factory;
}

Request::State::~State() {
  if (callbacks.empty() || !Py_IsInitialized()) return;
  // The last owner may be a thread without the GIL, yet dropping a callback changes a Python
  // reference count.
  py::gil_scoped_acquire locked;
  callbacks.clear();
}

void Request::State::markDone() {
  std::vector<py::object> toCall;
  {
    std::lock_guard lock(mutex);
    done = true;
    toCall.swap(callbacks);  // moves no reference, so needs no GIL
  }
  finished.notify_all();
  if (toCall.empty()) return;  // a blocking caller: nothing to take the GIL for
  if (!Py_IsInitialized()) {
    for (py::object& fn : toCall) fn.release();  // the interpreter is gone
    return;
  }
  py::gil_scoped_acquire locked;
  for (py::object& fn : toCall) {
    try {
      fn();
    } catch (py::error_already_set& e) {
      // One failing callback neither stops the others nor throws into Qt's event loop.
      e.discard_as_unraisable(fn);
    }
  }
  // locked is destroyed before toCall, so leaving this to the destructor would drop references
  // without the GIL.
  toCall.clear();  // with the GIL still held
}

bool Request::done() const {
  std::lock_guard lock(state_->mutex);
  return state_->done;
}

bool Request::wait(double seconds) {
  const auto slice = std::chrono::duration<double>(std::max(0.0, seconds));
  // Declared before the lock below, so the mutex is released before the GIL is taken back.
  ReleasedGil unlocked;
  if (LoopThread::instance().onLoopThread()) {
    // The program's own Qt loop runs here: it must go on turning for the reply to come.
    QTimer timer;
    timer.setSingleShot(true);
    // Rounds up: 0.0004 s becomes 1 ms rather than 0. The timeout also wakes processEvents() when
    // nothing else does.
    timer.start(std::chrono::ceil<std::chrono::milliseconds>(slice));
    while (!done() && timer.isActive())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
  }
  std::unique_lock lock(state_->mutex);
  return state_->finished.wait_for(lock, slice, [this] { return state_->done; });
}

py::object Request::result(const std::string& source) {
  while (!wait(kSignalCheckSeconds)) {
    if (PyErr_CheckSignals() != 0) {
      cancel();
      throw py::error_already_set();
    }
  }
  return take(source);
}

py::object Request::take(const std::string& source) {
  // Checked first, so cancellation wins even over a result that already arrived.
  if (cancelled_) raiseError(Error::RequestCancelled, "The request was cancelled", source);
  try {
    return take_();
  } catch (const Error& e) {
    raiseError(e.number(), e.description(), source);
  } catch (const QUnhandledException&) {
    raiseError(0, "unexpected failure", source);
  }
}

void Request::cancel() {
  cancelled_ = true;
  any_.cancel();
}

void Request::addDoneCallback(py::function fn) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->done) {
      state_->callbacks.push_back(std::move(fn));
      return;
    }
  }
  // Runs after the mutex is released, since fn may call done() on this request.
  fn();
}

}  // namespace corvane::python
