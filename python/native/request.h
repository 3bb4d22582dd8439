// SPDX-License-Identifier: MIT
#pragma once
// One request of a Receiver as Python waits for it.
//
// The Receiver fulfils a QFuture on the loop thread, maybe many seconds later. A Python caller
// must meanwhile let other threads run (the GIL released), answer Ctrl-C within a tenth of a
// second, and, under asyncio, be woken without blocking at all. So a watcher on the loop
// thread marks the request done, wakes the blocked waiter and calls the done callbacks; the
// result is converted to Python only by whoever takes it, with the GIL.

#include <pybind11/pybind11.h>

#include <QFuture>
#include <QFutureWatcher>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::python {

class Request {
 public:
  // The result as Python sees it; throws the Receiver's Error. Called with the GIL.
  using Take = std::function<pybind11::object()>;

  // Watches future; called on the loop thread.
  template <typename T, typename Convert>
  static std::shared_ptr<Request> watch(QFuture<T> future, Convert convert);

  bool done() const;
  // Waits up to seconds with the GIL released; whether the request is done.
  bool wait(double seconds);
  // Waits for the result, answering signals every 100 ms; a signal's exception cancels the
  // request. A failure raises the exception errorFactory(number, description, source) makes.
  pybind11::object result(const std::string& source);
  // The result of a done request; raises as result() does.
  pybind11::object take(const std::string& source);
  // Nobody waits any more: a reply that comes later is dropped.
  void cancel();
  // fn() runs once the request is done: on the loop thread, or at once when it already is.
  void addDoneCallback(pybind11::function fn);

  // The callable that turns (number, description, source) into the exception to raise.
  static pybind11::object& errorFactory();
  // Raises the exception errorFactory() makes; called with the GIL.
  [[noreturn]] static void raise(int number, const QString& description, const std::string& source);

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::vector<pybind11::object> callbacks;  // touched with the GIL only
    ~State();
    void markDone();
  };

  Request(QFuture<void> any, Take take) : any_(std::move(any)), take_(std::move(take)) {}

  QFuture<void> any_;
  Take take_;
  std::atomic<bool> cancelled_ = false;  // a failed QFuture counts as cancelled too
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

template <typename T, typename Convert>
std::shared_ptr<Request> Request::watch(QFuture<T> future, Convert convert) {
  Take take = [future, convert]() mutable -> pybind11::object {
    if constexpr (std::is_void_v<T>) {
      future.waitForFinished();
      return pybind11::none();
    } else {
      return convert(future.result());
    }
  };
  std::shared_ptr<Request> request(new Request(QFuture<void>(future), std::move(take)));
  auto* watcher = new QFutureWatcher<void>;
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                   [state = request->state_, watcher] {
                     state->markDone();
                     watcher->deleteLater();
                   });
  watcher->setFuture(request->any_);
  return request;
}

}  // namespace corvane::python
