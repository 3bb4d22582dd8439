// SPDX-License-Identifier: MIT
// The Python module corvane over corvane::Receiver.
//
// A Receiver is a QObject: it must live on a thread that runs a Qt event loop, be called
// from that thread, and it delivers its replies as QFutures and its events as signals there.
// Python programs mostly have no Qt event loop at all, and call from any thread while holding
// the GIL. So the module keeps one loop thread: the application's, when the program already
// has a QCoreApplication (PySide, PyQt), else one of its own that it starts at the first
// Receiver and stops at exit. Every call is carried over to that thread and waited for with
// the GIL released; a caller that is itself on that thread runs the call directly and waits
// in a nested event loop, so that a program with its own Qt loop does not dead-lock.
// Events come back on the loop thread, take the GIL there and go to the callbacks and to the
// queues of the open event iterators.

#include <pybind11/eval.h>
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "qt/receiver.h"

namespace py = pybind11;

// QString as Python str; the receiver's byte texts (U+0000..U+00FF) stay those characters.
namespace pybind11::detail {
// Lets QString stand in any bound signature as a Python str. Both directions go through UTF-8 with
// an explicit length, so a text with a NUL inside keeps its full size: "a", U+0000, "b" stays
// three characters, and U+00E9 travels as the two bytes C3 A9 and arrives as one character again.
template <>
struct type_caster<QString> {
  // The macro declares the member `value` that load() fills, and gives "str" as the type name for
  // the generated signatures.
  PYBIND11_TYPE_CASTER(QString, const_name("str"));
  bool load(handle src, bool) {
    // False means "not my type" to pybind11, which then tries the next overload or raises
    // TypeError. No conversion is attempted, so bytes or a number is refused and not turned into
    // text.
    if (!src || !PyUnicode_Check(src.ptr())) return false;
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(src.ptr(), &size);
    if (!utf8) {
      // A str with a lone surrogate has no UTF-8 form and leaves a UnicodeEncodeError set. It has
      // to be cleared, because load() reports failure by its return value alone and a pending
      // exception would surface in some later, unrelated Python call.
      PyErr_Clear();
      return false;
    }
    value = QString::fromUtf8(utf8, size);
    return true;
  }
  static handle cast(const QString& s, return_value_policy, handle) {
    QByteArray utf8 = s.toUtf8();
    // Returns a new reference that pybind11 takes over; on failure the handle is null and the
    // Python error is already set.
    return PyUnicode_DecodeUTF8(utf8.constData(), utf8.size(), "surrogatepass");
  }
};
}  // namespace pybind11::detail

namespace corvane::python {
namespace {

// Python's view of a Qt value, for event parameters and late-bound results.
py::object fromQVariant(const QVariant& v) {
  // An invalid QVariant and one that holds nullptr both become None. The second is what
  // toQVariant() makes of None, so None survives a round trip.
  if (!v.isValid() || v.isNull()) return py::none();
  switch (v.typeId()) {
    case QMetaType::Bool:
      return py::bool_(v.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
      // One widening covers these integer types: each of them fits a signed 64-bit number, the
      // full range of an unsigned int included.
      return py::int_(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
      return py::float_(v.toDouble());
    case QMetaType::QString:
      return py::cast(v.toString());
    case QMetaType::QByteArray:
      return py::bytes(v.toByteArray().toStdString());
    case QMetaType::QStringList: {
      py::list out;
      for (const QString& s : v.toStringList()) out.append(py::cast(s));
      return out;
    }
    case QMetaType::QVariantList: {
      py::list out;
      // Lists and maps recurse, so nested values come out as nested Python lists and dicts.
      for (const QVariant& item : v.toList()) out.append(fromQVariant(item));
      return out;
    }
    // deliver() depends on this case: it casts the converted parameters to a dict, and an event
    // without parameters gives an empty dict, not None. QVariantMap iterates in key order, so the
    // Python dict lists its keys sorted.
    case QMetaType::QVariantMap: {
      py::dict out;
      const QVariantMap map = v.toMap();
      for (auto it = map.begin(); it != map.end(); ++it)
        out[py::cast(it.key())] = fromQVariant(it.value());
      return out;
    }
    default:
      // Types without a case of their own, a QDate for instance, are handed over as their text;
      // what has no text form becomes None.
      if (v.canConvert<QString>()) return py::cast(v.toString());
      return py::none();
  }
}

// Turns a Python argument into a QVariant for a late-bound call. It reads Python objects, so it
// needs the GIL and must run on the calling thread, before the call is carried over to the loop
// thread.
QVariant toQVariant(const py::handle& o) {
  if (o.is_none()) return QVariant::fromValue(nullptr);
  // The bool test must come before the int test: Python's bool is a subclass of int, so True would
  // otherwise be passed on as the number 1.
  if (py::isinstance<py::bool_>(o)) return QVariant(o.cast<bool>());
  // The cast throws for a Python int outside the range of a C++ int, so such a value is refused
  // here and not cut down to its low bits.
  if (py::isinstance<py::int_>(o)) return QVariant(o.cast<int>());
  if (py::isinstance<py::float_>(o)) return QVariant(o.cast<double>());
  if (py::isinstance<py::str>(o)) return QVariant(o.cast<QString>());
  if (py::isinstance<py::list>(o) || py::isinstance<py::tuple>(o)) {
    QVariantList items;
    // Lists and tuples both become a QVariantList, element by element, so (1, [2, "x"]) gives a
    // list of two items whose second is itself a list. An unsupported element at any depth raises
    // the TypeError below for the whole argument.
    for (const auto& item : o) items.push_back(toQVariant(item));
    return items;
  }
  throw py::type_error("an argument is an int, float, bool, str, None or a list of them");
}

// The thread every Receiver lives on, and the way there.
class LoopThread {
 public:
  static LoopThread& instance() {
    static LoopThread* loop = new LoopThread;  // stopped at exit, never destroyed
    return *loop;
  }

  // Starts the loop if the program has none; the application's object otherwise.
  QObject* context() {
    // Held during the whole start, so that two threads creating their first Receiver together do
    // not start two applications. The second one finds context_ set when it gets the lock.
    std::unique_lock lock(mutex_);
    if (!context_) {
      if (QCoreApplication* app = QCoreApplication::instance()) {
        context_ = app;
      } else {
        thread_ = std::thread([this] { runOwnApplication(); });
        // The wait gives up mutex_, which runOwnApplication() needs to publish context_. The
        // caller may hold the GIL throughout, so the new thread must not ask for the GIL before it
        // has signalled ready_. The predicate covers a spurious wake-up.
        ready_.wait(lock, [this] { return context_ != nullptr; });
      }
    }
    return context_;
  }

  // The loop first: the thread that first asks Qt which thread it is becomes Qt's main one.
  bool onLoopThread() {
    QObject* loop = context();
    return QThread::currentThread() == loop->thread();
  }

  // Runs job on the loop thread and gives its result; the GIL is released meanwhile.
  template <typename Job>
  auto run(Job job) -> decltype(job()) {
    using Result = decltype(job());
    // Running directly is required here, not just quicker: a blocking queued call to the caller's
    // own thread would wait for an event that only this thread could process. On this path job
    // runs with the GIL held, on the other without it, so a job must not touch Python objects in
    // either case.
    if (onLoopThread()) return job();
    if (stopped_) throw std::runtime_error("corvane: the Qt event loop has stopped");
    // The optional spares Result a default constructor. A void job stores an int in its place,
    // since std::optional<void> does not exist.
    std::optional<std::conditional_t<std::is_void_v<Result>, int, Result>> result;
    std::exception_ptr failure;
    {
      py::gil_scoped_release unlocked;
      // Blocking until the lambda has run is what allows it to capture job, result and failure by
      // reference: all three live on this stack frame.
      QMetaObject::invokeMethod(
          context(),
          [&] {
            try {
              if constexpr (std::is_void_v<Result>) {
                job();
                result.emplace(0);
              } else {
                result.emplace(job());
              }
            } catch (...) {
              // An exception must not travel through Qt's event loop. It is parked here and thrown
              // again on the calling thread, after the GIL has been taken back, so that pybind11
              // can translate it there.
              failure = std::current_exception();
            }
          },
          Qt::BlockingQueuedConnection);
    }
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<Result>) return std::move(*result);
  }

  // Waits for a future of a Receiver; on the loop thread in a nested loop.
  template <typename T>
  void wait(QFuture<T> future) {
    if (!onLoopThread()) {
      py::gil_scoped_release unlocked;
      try {
        // Blocks this thread only; the loop thread stays free to handle the serial port and finish
        // the future. A stored failure would be thrown here, where the GIL is released and no
        // Python exception may be raised, so it is dropped and met again when the caller asks for
        // the result.
        future.waitForFinished();
      } catch (...) {
        // Taken up again by the caller, with the GIL.
      }
      return;
    }
    // Without this a future that is already finished would still cost a watcher and a nested loop.
    if (future.isFinished()) return;
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    // Connected before setFuture(), so that a future finishing right then cannot emit its signal
    // unheard and leave the loop running.
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    // Nested events may come from any receiver, and other Python threads should run while this one
    // waits. Declared last, it is destroyed first, so the GIL is back before the watcher and the
    // loop go away.
    py::gil_scoped_release unlocked;
    if (!future.isFinished()) loop.exec();
  }

  // At the interpreter's exit: our own application ends and its thread is joined.
  void stop() {
    std::unique_lock lock(mutex_);
    // Not joinable means that no thread was ever started, that the loop belongs to the program's
    // own application, which is not ours to end, or that an earlier stop() has already joined it.
    if (!thread_.joinable()) return;
    stopped_ = true;
    // Queued, so that quit() runs on the loop thread behind the calls already posted to it. If
    // exec() has not started yet, the event waits and ends the loop once it does.
    QMetaObject::invokeMethod(
        context_, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    lock.unlock();
    // The loop thread may be in deliver(), waiting for the GIL. Joining it with the GIL held would
    // never return.
    py::gil_scoped_release unlocked;
    thread_.join();
  }

 private:
  // Body of the module's own thread. The application is created here and not in context(), because
  // a QCoreApplication belongs to the thread that constructs it and exec() must be called on that
  // same thread.
  void runOwnApplication() {
    // QCoreApplication keeps a reference to argc and the argv pointer for its whole life, so they
    // are static and not locals that merely happen to last long enough.
    static int argc = 1;
    static char name[] = "python-corvane";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    {
      std::lock_guard lock(mutex_);
      // Set under the lock that context() waits with, so the waiting thread cannot miss the change
      // between testing its predicate and going to sleep.
      context_ = &app;
    }
    // Callers may post work from here on, even before exec() runs; Qt keeps it in the thread's
    // queue and handles it when the loop starts.
    ready_.notify_all();
    app.exec();
    // Receivers left at exit go with the application.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  // Null until the first call to context(). It serves as the target of posted calls, and its
  // thread is the loop thread.
  QObject* context_ = nullptr;
  std::thread thread_;
  bool stopped_ = false;
};

// One event as Python sees it.
struct Event {
  std::string name;
  py::dict params;
};

// Raises the one Python exception type for a failure of the Qt layer.
py::object errorType;

// Needs the GIL. The exception object is built by calling the Python type, so its attributes are
// set by the `_init` function of the module setup; error_already_set then picks up the error just
// set and carries it through the C++ frames.
[[noreturn]] void raise(const Error& e) {
  py::object error = errorType(e.number(), e.description(), e.source());
  PyErr_SetObject(errorType.ptr(), error.ptr());
  throw py::error_already_set();
}

// A receiver on one device, as the module's Receiver class holds it.
class PyReceiver {
 public:
  PyReceiver(const QString& device, int replyTimeout, bool autoReconnect) {
    {
      std::lock_guard lock(liveMutex());
      live().insert(this);
    }
    LoopThread& loop = LoopThread::instance();
    receiver_ = loop.run([&] {
      // Created inside the job because a QObject belongs to the thread that constructs it; made on
      // the calling thread, its events would never be handled by the loop.
      auto* r = new Receiver;
      r->setDevice(device);
      r->setReplyTimeout(replyTimeout);
      r->setAutoReconnect(autoReconnect);
      // With r as the context object the lambda runs on r's thread and the connection ends when r
      // is deleted. The captured `this` therefore has to outlive r, which the destructor ensures
      // by releasing first.
      QObject::connect(r, &Receiver::eventRaised, r,
                       [this](const QString& name, const QVariantMap& params) {
                         deliver(name.toStdString(), params);
                       });
      return r;
    });
  }

  ~PyReceiver() {
    // Comes before the members are destroyed: once the Receiver is deleted, no event can reach
    // callbacks_ or queues_. A deliver() under way on the loop thread can finish first, since
    // run() releases the GIL while it waits for the deletion.
    release();
    std::lock_guard lock(liveMutex());
    live().erase(this);
  }

  // At exit, before the loop stops: every receiver still alive closes its port.
  static void releaseAll() {
    std::set<PyReceiver*> all;
    {
      std::lock_guard lock(liveMutex());
      // A copy, so that liveMutex() is not held while release() waits for the loop thread with the
      // GIL released. A destructor on another Python thread takes that mutex while holding the
      // GIL, and the two would block each other.
      all = live();
    }
    for (PyReceiver* r : all) r->release();
  }

  void release() {
    if (!receiver_) return;
    Receiver* r = receiver_;
    // Cleared before the deletion, so a second release(), from the destructor for example, finds
    // null and returns, and later requests are turned away by receiver().
    receiver_ = nullptr;
    try {
      LoopThread::instance().run([r] { delete r; });
    } catch (const std::exception&) {
      // The loop has stopped at exit; the receiver went with it.
    }
  }

  Receiver& receiver() {
    // Reaches Python as a plain RuntimeError. corvane.Error derives from RuntimeError, so a
    // handler for the latter catches both.
    if (!receiver_) throw std::runtime_error("corvane: the receiver has been released");
    return *receiver_;
  }

  // A request of the Receiver: called on the loop thread, waited for, its result or failure.
  template <typename Request>
  auto request(Request call) {
    auto future = LoopThread::instance().run([&] { return call(receiver()); });
    LoopThread::instance().wait(future);
    try {
      if constexpr (std::is_same_v<decltype(future), QFuture<void>>) {
        // The future is finished by now, so this does not block; it is called to throw a stored
        // failure, which a void future would otherwise keep to itself.
        future.waitForFinished();
        return py::object(py::none());
      } else {
        return py::cast(future.result());
      }
    } catch (const Error& e) {
      // Only failures stored in the future are translated here. An exception thrown while the
      // request is being started, such as the one from receiver(), leaves run() above and passes
      // this block by.
      raise(e);
    } catch (const QUnhandledException& e) {
      raise(Error(0, "unexpected failure", "python"));
    }
  }

  // For members that answer at once, without a future. Result is whatever the lambda returns by
  // value, so the copy is made on the loop thread and converted to Python afterwards on the
  // caller's.
  template <typename Getter>
  auto get(Getter getter) {
    return LoopThread::instance().run([&] { return getter(receiver()); });
  }

  // Callbacks by event name; "*" takes every event.
  void on(const std::string& name, py::function callback) {
    std::lock_guard lock(mutex_);
    // The same callback may be registered more than once and is then called once per registration,
    // in the order added.
    callbacks_[name].push_back(std::move(callback));
  }
  void off(const std::string& name, const py::object& callback) {
    std::lock_guard lock(mutex_);
    auto& list = callbacks_[name];
    for (auto it = list.begin(); it != list.end(); ++it)
      if (callback.is_none() || it->is(callback)) {
        list.erase(it);
        if (!callback.is_none()) return;
        it = list.begin();
        if (it == list.end()) return;
      }
  }

  // A queue of events for one iterator, filled while it lives.
  struct Queue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Event> events;
    std::set<std::string> names;  // empty: all
  };
  std::shared_ptr<Queue> subscribe(std::set<std::string> names) {
    auto q = std::make_shared<Queue>();
    q->names = std::move(names);
    std::lock_guard lock(mutex_);
    // From here on events are collected, whether or not anyone is in next() yet. Nothing bounds
    // the queue, so an iterator that is kept open but not read goes on growing.
    queues_.push_back(q);
    return q;
  }
  void unsubscribe(const std::shared_ptr<Queue>& q) {
    std::lock_guard lock(mutex_);
    // Compares by pointer, so only this iterator's queue goes. The iterator still shares the
    // queue, which lives until that is destroyed too.
    std::erase(queues_, q);
  }

 private:
  // Runs on the loop thread for each event the Receiver raises. The order of locks is the GIL,
  // then mutex_, then a queue's mutex; code that blocks on the GIL while holding one of the other
  // two would dead-lock with it.
  void deliver(const std::string& name, const QVariantMap& params) {
    // After the interpreter has ended there is no GIL left to take, so a late event is dropped.
    if (!Py_IsInitialized()) return;
    py::gil_scoped_acquire locked;
    Event ev{name, fromQVariant(params).cast<py::dict>()};
    // The callbacks are copied and then called without mutex_, which is not recursive: a callback
    // may thus call on(), off() or events() itself. One removed while this event is being
    // delivered can still get it.
    std::vector<py::function> toCall;
    {
      std::lock_guard lock(mutex_);
      // Callbacks for the exact name run first, then those for "*". A function registered under
      // both is called twice.
      for (const char* key : {name.c_str(), "*"})
        if (auto it = callbacks_.find(key); it != callbacks_.end())
          toCall.insert(toCall.end(), it->second.begin(), it->second.end());
      for (auto& q : queues_) {
        if (!q->names.empty() && !q->names.count(name)) continue;
        std::lock_guard qlock(q->mutex);
        // Each queue gets its own Event, but the params dict behind it is one object for all
        // queues and callbacks, so a change made by one receiver of the event is seen by the
        // others.
        q->events.push_back(ev);
        q->arrived.notify_all();
      }
    }
    for (auto& f : toCall) {
      try {
        f(py::cast(ev));
      } catch (py::error_already_set& e) {
        // A failing callback must not stop the others or the loop; Python shows it.
        e.discard_as_unraisable(f);
      }
    }
  }

  static std::mutex& liveMutex() {
    static std::mutex m;
    return m;
  }
  static std::set<PyReceiver*>& live() {
    static std::set<PyReceiver*> all;
    return all;
  }

  Receiver* receiver_ = nullptr;
  std::mutex mutex_;
  std::map<std::string, std::vector<py::function>> callbacks_;
  std::vector<std::shared_ptr<Queue>> queues_;
};

// for ev in r.events(timeout=5): ends once no event has come for `timeout` seconds.
class EventIterator {
 public:
  EventIterator(std::shared_ptr<PyReceiver> owner, double timeout, std::set<std::string> names)
      : owner_(std::move(owner)), queue_(owner_->subscribe(std::move(names))), timeout_(timeout) {}
  ~EventIterator() { close(); }

  // May be called repeatedly: the first call drops owner_, later ones find it null. Giving up the
  // last reference destroys the receiver, which closes its port. Events still in the queue are no
  // longer handed out.
  void close() {
    if (owner_) owner_->unsubscribe(queue_);
    owner_.reset();
  }

  // Each call starts a new deadline, so the timeout measures the silence since this call and not
  // the age of the iterator. With a timeout of 0 it hands out what is already queued and ends as
  // soon as the queue is empty.
  Event next() {
    using Clock = std::chrono::steady_clock;
    if (!owner_) throw py::stop_iteration();
    const bool endless = timeout_ < 0;
    // The cap keeps the conversion within range: on a nanosecond clock 1e9 seconds are 1e18 ticks,
    // below the 64-bit limit of about 9.2e18. For a negative timeout the deadline lies in the
    // past, but it is then not used.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::min(timeout_, 1e9)));
    while (true) {
      std::optional<Event> ev;
      bool over = false;
      {
        // Declared before the lock, so the queue's mutex is released before the GIL is taken back.
        // The other way round would dead-lock with deliver(), which holds the GIL while it asks
        // for this mutex.
        py::gil_scoped_release unlocked;
        std::unique_lock lock(queue_->mutex);
        // The wait is cut into slices of 100 ms so that signals can be looked at in between. With
        // a timeout of 0.25 s the slices are 100, 100 and about 50 ms, the last one shortened by
        // the deadline.
        Clock::time_point until = Clock::now() + kSignalCheck;
        if (!endless) until = std::min(until, deadline);
        queue_->arrived.wait_until(lock, until, [&] { return !queue_->events.empty(); });
        if (!queue_->events.empty()) {
          // Moved, not copied: the GIL is released here and a copy would change the dict's
          // reference count. The emptied element that pop_front() destroys no longer refers to a
          // Python object.
          ev.emplace(std::move(queue_->events.front()));
          queue_->events.pop_front();
        } else {
          // Looked at only when the queue is empty, so an event that arrives right at the deadline
          // is still returned.
          over = !endless && Clock::now() >= deadline;
        }
      }
      if (ev) return std::move(*ev);
      if (over) {
        close();
        throw py::stop_iteration();
      }
      // Ctrl-C ends a long wait.
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
  }

 private:
  // Declared before queue_, because members are initialised in this order and queue_ is obtained
  // by calling subscribe() through owner_.
  std::shared_ptr<PyReceiver> owner_;
  std::shared_ptr<PyReceiver::Queue> queue_;
  double timeout_;
  static constexpr auto kSignalCheck = std::chrono::milliseconds(100);
};

// An empty optional becomes None; a value goes through py::cast and so needs a type that pybind11
// can convert.
template <typename T>
py::object optional(const std::optional<T>& v) {
  return v ? py::cast(*v) : py::none();
}

}  // namespace
}  // namespace corvane::python

using namespace corvane;
using namespace corvane::python;

// Runs once, at import. Types are registered before the definitions that use them as default
// values, and no thread or Receiver is started here; that waits for the first Receiver object.
PYBIND11_MODULE(corvane, m) {
  m.doc() =
      "Drive a satellite radio receiver on a serial port.\n\n"
      "corvane.Receiver(device) opens the device (a path, or a port number as text) through "
      "the Corvane control. Requests wait for their reply and return it as an object; events "
      "come to callbacks (Receiver.on) and to iterators (Receiver.events). Every failure is a "
      "corvane.Error.";

  // One exception type, with the number, the description and the source.
  errorType = py::reinterpret_steal<py::object>(
      PyErr_NewExceptionWithDoc("corvane.Error",
                                "A failure of the receiver or of a call: .number, .description "
                                "and .source (the reporting procedure or the Receiver method).",
                                PyExc_RuntimeError, nullptr));
  // A type made by the C API has no Python methods of its own, so two are written in Python. The
  // module's dict serves as the local scope, which is where the functions land; they are then
  // attached to the type, and only their names are removed from the module. Error(3, "no reply",
  // "open") prints as "3: no reply (open)".
  py::exec(R"py(
def _init(self, number, description, source):
    RuntimeError.__init__(self, number, description, source)
    self.number = number
    self.description = description
    self.source = source
def _str(self):
    return "%s: %s (%s)" % (self.number, self.description, self.source)
)py",
           py::globals(), m.attr("__dict__"));
  errorType.attr("__init__") = m.attr("_init");
  errorType.attr("__str__") = m.attr("_str");
  py::delattr(m, "_init");
  py::delattr(m, "_str");
  m.attr("Error") = errorType;

  py::class_<Event>(m, "Event", "One event of the receiver: its name and its parameters.")
      .def_readonly("name", &Event::name, "The event's name, for example 'respChannelInfo'.")
      .def_readonly("params", &Event::params, "The parameters by name.")
      .def("__repr__", [](const Event& e) {
        return "Event(" + e.name + ", " + py::repr(e.params).cast<std::string>() + ")";
      });

  py::class_<PowerUpReply>(m, "PowerUpReply", "The receiver's answer to a power-up.")
      .def_readonly("radio_id", &PowerUpReply::radioId, "The radio's identifier (XMID).")
      .def_readonly("rx_version", &PowerUpReply::rxVersion,
                    "Receiver firmware version (RX_Version).")
      .def_readonly("rx_date", &PowerUpReply::rxDate, "Receiver firmware date (RX_Date).")
      .def_readonly("cbm_version", &PowerUpReply::cbmVersion,
                    "Chipset board version (CBM_Version).")
      .def_readonly("cbm_date", &PowerUpReply::cbmDate, "Chipset board date (CBM_Date).")
      .def_property_readonly(
          "last_doing", [](const PowerUpReply& r) { return optional(r.lastDoing); },
          "What the receiver last did, or None.")
      .def_property_readonly(
          "last_audio_service", [](const PowerUpReply& r) { return optional(r.lastAudioService); },
          "The last audio service, or None.");
  py::class_<ChipsetInfo>(m, "ChipsetInfo", "The chipset's versions; None when not available.")
      .def_readonly("cbm_version", &ChipsetInfo::cbmVersion, "CBM_Version, or None.")
      .def_readonly("cbm_date", &ChipsetInfo::cbmDate, "CBM_Date, or None.")
      .def_readonly("xmstk_version", &ChipsetInfo::xmstkVersion, "XMSTK_Version, or None.")
      .def_readonly("xmstk_date", &ChipsetInfo::xmstkDate, "XMSTK_Date, or None.")
      .def_readonly("sdec_version", &ChipsetInfo::sdecVersion, "SDEC_Version, or None.")
      .def_readonly("sdec_date", &ChipsetInfo::sdecDate, "SDEC_Date, or None.");
  // Kept in a variable so that the enum can be registered inside it and appears in Python as
  // TuneReply.Status.
  py::class_<TuneReply> tune(m, "TuneReply", "The receiver's answer to a channel change.");
  py::enum_<TuneReply::Status>(tune, "Status")
      .value("CHANGED", TuneReply::Changed)
      .value("CHANNEL_DOES_NOT_EXIST", TuneReply::ChannelDoesNotExist)
      .value("NOT_SUBSCRIBED", TuneReply::NotSubscribed)
      .value("UNKNOWN_STATUS", TuneReply::UnknownStatus);
  tune.def_readonly("status", &TuneReply::status,
                    "Whether the channel changed, and if not, why (TuneReply.Status).")
      .def_readonly("channel", &TuneReply::channel, "The channel now playing, when changed.")
      .def_readonly("conflict", &TuneReply::conflict, "The two channel bytes of the reply differ.")
      .def_readonly("message", &TuneReply::message, "The refusal text; empty when changed.");
  py::class_<ChannelInfo>(m, "ChannelInfo", "A channel's labels; None when not available.")
      .def_readonly("channel", &ChannelInfo::channel, "The channel the reply describes.")
      .def_readonly("name", &ChannelInfo::name, "The channel's name, or None.")
      .def_readonly("genre", &ChannelInfo::genre, "The channel's genre, or None.")
      .def_readonly("artist", &ChannelInfo::artist, "The artist playing, or None.")
      .def_readonly("title", &ChannelInfo::title, "The title playing, or None.");
  py::class_<ExtendedChannelInfo>(m, "ExtendedChannelInfo", "A channel's long artist and title.")
      .def_readonly("artist", &ExtendedChannelInfo::artist, "The extended artist, or None.")
      .def_readonly("title", &ExtendedChannelInfo::title, "The extended title, or None.");
  py::class_<SignalQuality>(m, "SignalQuality", "The receiver's signal report.")
      .def_readonly("valid", &SignalQuality::valid, "A report has arrived.")
      .def_readonly("signal_status", &SignalQuality::signalStatus, "Overall signal status.")
      .def_readonly("antenna_status", &SignalQuality::antennaStatus, "Antenna status.")
      .def_readonly("sat1_demod", &SignalQuality::sat1Demod, "Demodulator lock of satellite 1.")
      .def_readonly("sat2_demod", &SignalQuality::sat2Demod, "Demodulator lock of satellite 2.")
      .def_readonly("ter_demod", &SignalQuality::terDemod,
                    "Demodulator lock of the terrestrial repeater.")
      .def_readonly("sat1_tdm", &SignalQuality::sat1Tdm,
                    "Time-division multiplex lock of satellite 1.")
      .def_readonly("sat2_tdm", &SignalQuality::sat2Tdm,
                    "Time-division multiplex lock of satellite 2.")
      .def_readonly("ter_tdm", &SignalQuality::terTdm,
                    "Time-division multiplex lock of the terrestrial repeater.")
      .def_readonly("sat1_percent", &SignalQuality::sat1Percent,
                    "Signal percentage of satellite 1.")
      .def_readonly("sat2_percent", &SignalQuality::sat2Percent,
                    "Signal percentage of satellite 2.")
      .def_readonly("ter_percent", &SignalQuality::terPercent,
                    "Signal percentage of the terrestrial repeater.")
      .def_readonly("sat1_ber", &SignalQuality::sat1Ber, "Bit error rate of satellite 1.")
      .def_readonly("sat2_ber", &SignalQuality::sat2Ber, "Bit error rate of satellite 2.")
      .def_readonly("ter_ber", &SignalQuality::terBer,
                    "Bit error rate of the terrestrial repeater.")
      .def_readonly("sat1_ber_percent", &SignalQuality::sat1BerPercent,
                    "Bit error rate of satellite 1, as the control's percentage text.")
      .def_readonly("sat2_ber_percent", &SignalQuality::sat2BerPercent,
                    "Bit error rate of satellite 2, as the control's percentage text.")
      .def_readonly("ter_ber_percent", &SignalQuality::terBerPercent,
                    "Bit error rate of the terrestrial repeater, as the control's percentage text.")
      .def_readonly("sat1_cn", &SignalQuality::sat1Cn, "Carrier-to-noise text of satellite 1.")
      .def_readonly("sat2_cn", &SignalQuality::sat2Cn, "Carrier-to-noise text of satellite 2.")
      .def_readonly("sat_agc", &SignalQuality::satAgc, "Gain of the satellite path.")
      .def_readonly("ter_agc", &SignalQuality::terAgc, "Gain of the terrestrial path.");
  py::class_<ProgressInfo>(m, "ProgressInfo", "The control's progress report of the song.")
      .def_readonly("current_time", &ProgressInfo::currentTime,
                    "The clock time of the report (hh:mm:ss).")
      .def_readonly("seconds_left", &ProgressInfo::secondsLeft, "None when unknown.")
      .def_readonly("percent", &ProgressInfo::percent, "None when unknown.")
      .def_readonly("elapsed_time", &ProgressInfo::elapsedTime,
                    "Time played, as the control writes it.")
      .def_readonly("start_time", &ProgressInfo::startTime, "Clock time the song started.")
      .def_readonly("end_time", &ProgressInfo::endTime, "Clock time the song ends.");

  // __iter__ gives back the same Python object, so a for loop and direct calls of next() read from
  // one queue. The stop_iteration thrown by next() becomes Python's StopIteration.
  py::class_<EventIterator>(m, "EventIterator",
                            "Events as they come; ends after `timeout` seconds without one.")
      .def("__iter__", [](EventIterator& it) -> EventIterator& { return it; })
      .def("__next__", &EventIterator::next)
      .def("close", &EventIterator::close, "Stops collecting events.");

  // The shared_ptr holder is needed by __enter__ and events(), which take the receiver as a
  // shared_ptr: an iterator then shares ownership with the Python object.
  py::class_<PyReceiver, std::shared_ptr<PyReceiver>> receiver(
      m, "Receiver",
      "A receiver on one serial device.\n\n"
      "Requests write one command, wait for the reply (up to reply_timeout ms) and return it; "
      "a failure raises corvane.Error. `with corvane.Receiver(device) as r:` opens the port "
      "and closes it at the end.");

  py::enum_<Receiver::ConnectionState>(receiver, "ConnectionState")
      .value("CLOSED", Receiver::Closed)
      .value("OPENING", Receiver::Opening)
      .value("OPEN", Receiver::Open)
      .value("LOST", Receiver::Lost)
      .value("RECONNECTING", Receiver::Reconnecting);
  // Must be registered before power_up below: pybind11 converts a default argument to Python when
  // the method is defined, and the import would fail on a type it does not know yet. The same
  // holds for PowerSave and Framing.
  py::enum_<Receiver::CompatibilityBytes>(receiver, "CompatibilityBytes")
      .value("SEND", Receiver::CompatibilityBytes::Send)
      .value("SKIP", Receiver::CompatibilityBytes::Skip);
  py::enum_<Receiver::PowerSave>(receiver, "PowerSave")
      .value("ON", Receiver::PowerSave::On)
      .value("OFF", Receiver::PowerSave::Off);
  py::enum_<Receiver::Framing>(receiver, "Framing")
      .value("FRAMED", Receiver::Framing::Framed)
      .value("UNFRAMED", Receiver::Framing::Unframed);
  // py::arithmetic() gives the members the | operator. The combination is a plain int, which is
  // why monitor() takes its labels as an int and turns them back into flags.
  py::enum_<Receiver::MonitorLabel>(receiver, "MonitorLabel", py::arithmetic())
      .value("SERVICE", Receiver::ServiceLabels)
      .value("PROGRAM", Receiver::ProgramLabels)
      .value("INFO", Receiver::InfoLabels)
      .value("EXTENDED_INFO", Receiver::ExtendedInfoLabels)
      .value("ALL", Receiver::AllLabels);

  using R = Receiver;
  using P = PyReceiver;
  receiver
      .def(py::init<const QString&, int, bool>(), py::arg("device"), py::kw_only(),
           py::arg("reply_timeout") = R::kDefaultReplyTimeout, py::arg("auto_reconnect") = false,
           "A receiver on `device`: a path (/dev/ttyUSB0, a simulator's link) or a port "
           "number as text. Nothing is opened until open().")
      .def(
          "open", [](P& p) { return p.request([](R& r) { return r.open(); }); },
          "Opens the device; raises corvane.Error when it cannot.")
      .def(
          "close", [](P& p) { return p.request([](R& r) { return r.close(); }); },
          "Closes the port.")
      .def("__enter__",
           [](std::shared_ptr<P> p) {
             // A receiver that was opened by hand can be used in a `with` statement as well: it is
             // not opened a second time, but it is closed at the end of the block all the same.
             if (!p->get([](R& r) { return r.isOpen(); }))
               p->request([](R& r) { return r.open(); });
             return p;
           })
      .def("__exit__",
           [](P& p, py::args) {
             p.request([](R& r) { return r.close(); });
             // False tells Python not to swallow an exception raised inside the block.
             return false;
           })
      .def(
          "power_up",
          [](P& p, int channelLabelSize, int categoryLabelSize, int artistTitleSize, int radioType,
             R::CompatibilityBytes compatibility) {
            // Capturing the arguments by reference is enough, because run() does not return before
            // this lambda has.
            return p.request([&](R& r) {
              return r.powerUp(channelLabelSize, categoryLabelSize, artistTitleSize, radioType,
                               compatibility);
            });
          },
          py::arg("channel_label_size") = 16, py::arg("category_label_size") = 16,
          py::arg("artist_title_size") = 16, py::arg("radio_type") = 1,
          py::arg("compatibility") = R::CompatibilityBytes::Send,
          "Powers the receiver up; returns its PowerUpReply.")
      .def(
          "power_down",
          [](P& p, R::PowerSave powerSave) {
            return p.request([&](R& r) { return r.powerDown(powerSave); });
          },
          py::arg("power_save") = R::PowerSave::On, "Powers the receiver down.")
      .def(
          "tune",
          [](P& p, int channel, int method, int audioData, int programType, int routing) {
            return p.request(
                [&](R& r) { return r.tune(channel, method, audioData, programType, routing); });
          },
          py::arg("channel"), py::arg("method") = 2, py::arg("audio_data") = 0,
          py::arg("program_type") = 0, py::arg("routing") = 1,
          "Changes the channel (0-255); returns a TuneReply (a refusal is a status, not an error).")
      .def(
          "set_muted",
          [](P& p, bool muted) { return p.request([&](R& r) { return r.setMuted(muted); }); },
          py::arg("muted"), "Mutes or unmutes; returns the state the receiver reports.")
      .def(
          "channel_info",
          [](P& p, int channel, bool next, int programType) {
            return p.request([&](R& r) { return r.channelInfo(channel, next, programType); });
          },
          py::arg("channel"), py::arg("next") = false, py::arg("program_type") = 0,
          "A channel's labels (or the next channel's, with next=True); returns a ChannelInfo.")
      .def(
          "extended_channel_info",
          [](P& p, int channel) {
            return p.request([&](R& r) { return r.extendedChannelInfo(channel); });
          },
          py::arg("channel"), "A channel's long artist and title; returns ExtendedChannelInfo.")
      .def(
          "monitor",
          [](P& p, int channel, int labels) {
            return p.request(
                [&](R& r) { return r.monitor(channel, R::MonitorLabels::fromInt(labels)); });
          },
          py::arg("channel"), py::arg("labels") = static_cast<int>(R::AllLabels),
          "Asks for label reports of a channel (labels: MonitorLabel flags; 0 stops them); "
          "returns the channel the receiver confirms.")
      .def(
          "request_radio_id",
          [](P& p) { return p.request([](R& r) { return r.requestRadioId(); }); },
          "The radio's identifier.")
      .def(
          "chipset_info", [](P& p) { return p.request([](R& r) { return r.chipsetInfo(); }); },
          "The chipset's versions; returns a ChipsetInfo.")
      .def(
          "request_signal_quality",
          [](P& p) { return p.request([](R& r) { return r.requestSignalQuality(); }); },
          "A signal report; returns a SignalQuality.")
      .def(
          "send_command",
          [](P& p, const QString& hex, R::Framing framing) {
            return p.request([&](R& r) { return r.sendCommand(hex, framing); });
          },
          py::arg("hex"), py::arg("framing") = R::Framing::Framed,
          "Writes a command given as hex text ('74 00 01'); waits for no reply.")
      .def(
          "progress_information",
          [](P& p, int lowestToRegister) {
            return p.request([&](R& r) { return r.progressInformation(lowestToRegister); });
          },
          py::arg("lowest_to_register") = 100,
          "The control's progress report of the current song; returns a ProgressInfo.")
      .def(
          "call",
          [](P& p, const QString& member, py::args args) {
            QVariantList values;
            // Converted here, while the GIL is held; the job below runs without it and sees only
            // Qt values.
            for (const auto& a : args) values.push_back(toQVariant(a));
            auto future =
                LoopThread::instance().run([&] { return p.receiver().call(member, values); });
            LoopThread::instance().wait(future);
            try {
              return fromQVariant(future.result());
            } catch (const Error& e) {
              raise(e);
            }
          },
          py::arg("member"),
          "Calls a member of the control by name, late-bound, with the given arguments; "
          "returns its result (None for an empty one).")
      .def(
          "on",
          [](P& p, const std::string& event, py::function callback) {
            p.on(event, std::move(callback));
          },
          py::arg("event"), py::arg("callback"),
          "Calls callback(Event) for every event of that name ('*': every event). Callbacks "
          "run on the module's Qt thread.")
      .def("off", &P::off, py::arg("event"), py::arg("callback") = py::none(),
           "Removes a callback (or, with none given, every callback) of that event.")
      .def(
          "events",
          [](std::shared_ptr<P> p, double timeout, std::vector<std::string> names) {
            // The constructor subscribes, so events raised between this call and the first next()
            // are kept. The set drops repeated names, and an empty one lets every event through.
            return std::make_unique<EventIterator>(
                p, timeout, std::set<std::string>(names.begin(), names.end()));
          },
          py::arg("timeout") = 5.0, py::arg("names") = std::vector<std::string>{},
          "An iterator over the events from now on (only those named, when names are given); "
          "it ends after `timeout` seconds without an event (a negative timeout: never).")
      .def_property(
          "device", [](P& p) { return p.get([](R& r) { return r.device(); }); },
          [](P& p, const QString& d) {
            // Setters use get() too, since there is no future to wait for; the 0 is a dummy result
            // that nobody reads.
            p.get([&](R& r) {
              r.setDevice(d);
              return 0;
            });
          },
          "The device, used at the next open().")
      .def_property_readonly(
          "connection_state", [](P& p) { return p.get([](R& r) { return r.connectionState(); }); },
          "Where the connection stands (Receiver.ConnectionState).")
      .def_property_readonly(
          "is_open", [](P& p) { return p.get([](R& r) { return r.isOpen(); }); },
          "The port is open.")
      .def_property(
          "reply_timeout", [](P& p) { return p.get([](R& r) { return r.replyTimeout(); }); },
          [](P& p, int ms) {
            p.get([&](R& r) {
              r.setReplyTimeout(ms);
              return 0;
            });
          },
          "How long a request waits for its reply, in milliseconds.")
      .def_property(
          "auto_reconnect", [](P& p) { return p.get([](R& r) { return r.autoReconnect(); }); },
          [](P& p, bool on) {
            p.get([&](R& r) {
              r.setAutoReconnect(on);
              return 0;
            });
          },
          "Reopen the device when it comes back after it vanished, restoring power, channel and "
          "monitoring.")
      .def_property_readonly(
          "powered", [](P& p) { return p.get([](R& r) { return r.isPowered(); }); },
          "The receiver reported that it powered up, and not yet that it powered down.")
      .def_property_readonly(
          "channel", [](P& p) { return p.get([](R& r) { return r.channel(); }); },
          "The channel the receiver reported last; -1 before any.")
      .def_property_readonly(
          "channel_name", [](P& p) { return p.get([](R& r) { return r.channelName(); }); },
          "Name of the current channel.")
      .def_property_readonly(
          "genre", [](P& p) { return p.get([](R& r) { return r.genre(); }); },
          "Genre of the current channel.")
      .def_property_readonly(
          "artist", [](P& p) { return p.get([](R& r) { return r.artist(); }); },
          "Artist playing on the current channel.")
      .def_property_readonly(
          "title", [](P& p) { return p.get([](R& r) { return r.title(); }); },
          "Title playing on the current channel.")
      .def_property_readonly(
          "muted", [](P& p) { return p.get([](R& r) { return r.isMuted(); }); },
          "The receiver reported its audio muted.")
      .def_property_readonly(
          "radio_id", [](P& p) { return p.get([](R& r) { return r.radioId(); }); },
          "The radio's identifier, from its last radio-ID or power-up reply.")
      .def_property_readonly(
          "song_time_known", [](P& p) { return p.get([](R& r) { return r.isSongTimeKnown(); }); },
          "A song time of the current channel is known.")
      .def_property_readonly(
          "song_start_time", [](P& p) { return p.get([](R& r) { return r.songStartTime(); }); },
          "Clock time (hh:mm:ss) the current song started; empty when unknown.")
      .def_property_readonly(
          "song_end_time", [](P& p) { return p.get([](R& r) { return r.songEndTime(); }); },
          "Clock time (hh:mm:ss) the current song ends; empty when unknown.")
      .def_property_readonly(
          "song_total_seconds",
          [](P& p) { return p.get([](R& r) { return r.songTotalSeconds(); }); },
          "Length of the current song in seconds; 0 when unknown.")
      .def_property_readonly(
          "song_elapsed_seconds",
          [](P& p) { return p.get([](R& r) { return r.songElapsedSeconds(); }); },
          "Seconds played of the current song; 0 when unknown.")
      .def_property_readonly(
          "song_remaining_seconds",
          [](P& p) { return p.get([](R& r) { return r.songRemainingSeconds(); }); },
          "Seconds left of the current song; 0 when unknown.")
      .def_property_readonly(
          "song_progress_percent",
          [](P& p) { return p.get([](R& r) { return r.songProgressPercent(); }); },
          "Percent played of the current song, 0-100.")
      .def_property_readonly(
          "signal_quality", [](P& p) { return p.get([](R& r) { return r.signalQuality(); }); },
          "The last signal report (SignalQuality); not valid before the first.")
      .def("release", &P::release, "Closes the port and lets the receiver go at once.");

  // Our own event loop ends before the interpreter does.
  py::module_::import("atexit").attr("register")(py::cpp_function([] {
    // The order matters: releasing a receiver runs a job on the loop thread, which must still be
    // working. Being an atexit handler, this runs while the interpreter is whole, so events raised
    // by the closing receivers can still take the GIL.
    PyReceiver::releaseAll();
    LoopThread::instance().stop();
  }));
}
