// SPDX-License-Identifier: MIT
// The private extension corvane._corvane: corvane::Receiver as the Python layer needs it.
//
// The Python package corvane gives the user's API (signatures, enums, exceptions, replies as
// dataclasses, event streams, asyncio); this extension does what only C++ can: every call
// carried to the loop thread, each request as a Request to wait for, replies as plain dicts,
// and events handed to one Python sink, only those it asked for. The sink is the only Python
// object a Receiver holds, and the package passes one that refers to its receiver weakly, so
// that everything else a user's callbacks refer to stays visible to the garbage collector.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <QMetaEnum>
#include <QObject>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "automation/errors.h"
#include "control/xmcontrol.h"
#include "python/native/casters.h"
#include "python/native/loop_thread.h"
#include "python/native/request.h"
#include "qt/receiver.h"

namespace py = pybind11;

namespace corvane::python {
namespace {

// Binds a C++ receiver to Python so that work on it happens on the loop thread while Python sees
// plain values. A call from Python enters a Native method, which hops to the loop thread and
// returns either a Request or a finished value; the toPython overloads shape the replies. Events
// travel the other way, from the receiver's signal through the Sink, which filters by name before
// it takes the GIL. The GIL and the Sink's mutex are never waited for in opposite orders, and at
// exit the receivers are released before the loop stops.
template <typename T>
py::object optional(const std::optional<T>& v) {
  return v ? py::cast(*v) : py::none();
}

// Replies as the keyword arguments of the package's dataclasses.
py::object toPython(const PowerUpReply& r) {
  return py::dict(py::arg("radio_id") = r.radioId, py::arg("rx_version") = r.rxVersion,
                  py::arg("rx_date") = r.rxDate, py::arg("cbm_version") = r.cbmVersion,
                  py::arg("cbm_date") = r.cbmDate, py::arg("last_doing") = optional(r.lastDoing),
                  py::arg("last_audio_service") = optional(r.lastAudioService));
}
py::object toPython(const ChipsetInfo& r) {
  return py::dict(py::arg("cbm_version") = optional(r.cbmVersion),
                  py::arg("cbm_date") = optional(r.cbmDate),
                  py::arg("xmstk_version") = optional(r.xmstkVersion),
                  py::arg("xmstk_date") = optional(r.xmstkDate),
                  py::arg("sdec_version") = optional(r.sdecVersion),
                  py::arg("sdec_date") = optional(r.sdecDate));
}
py::object toPython(const TuneReply& r) {
  return py::dict(py::arg("status") = static_cast<int>(r.status),
                  py::arg("channel") = optional(r.channel), py::arg("conflict") = r.conflict,
                  py::arg("message") = r.message);
}
py::object toPython(const ChannelInfo& r) {
  return py::dict(py::arg("channel") = r.channel, py::arg("name") = optional(r.name),
                  py::arg("genre") = optional(r.genre), py::arg("artist") = optional(r.artist),
                  py::arg("title") = optional(r.title));
}
py::object toPython(const QList<ChannelInfo>& channels) {
  py::list out;
  for (const ChannelInfo& c : channels) out.append(toPython(c));
  return out;
}
py::object toPython(const ExtendedChannelInfo& r) {
  return py::dict(py::arg("artist") = optional(r.artist), py::arg("title") = optional(r.title));
}
py::object toPython(const SignalQuality& r) {
  if (!r.valid) return py::none();
  return py::dict(py::arg("signal_status") = r.signalStatus,
                  py::arg("antenna_status") = r.antennaStatus, py::arg("sat1_demod") = r.sat1Demod,
                  py::arg("sat2_demod") = r.sat2Demod, py::arg("ter_demod") = r.terDemod,
                  py::arg("sat1_tdm") = r.sat1Tdm, py::arg("sat2_tdm") = r.sat2Tdm,
                  py::arg("ter_tdm") = r.terTdm, py::arg("sat1_percent") = r.sat1Percent,
                  py::arg("sat2_percent") = r.sat2Percent, py::arg("ter_percent") = r.terPercent,
                  py::arg("sat1_ber") = r.sat1Ber, py::arg("sat2_ber") = r.sat2Ber,
                  py::arg("ter_ber") = r.terBer, py::arg("sat1_ber_percent") = r.sat1BerPercent,
                  py::arg("sat2_ber_percent") = r.sat2BerPercent,
                  py::arg("ter_ber_percent") = r.terBerPercent, py::arg("sat1_cn") = r.sat1Cn,
                  py::arg("sat2_cn") = r.sat2Cn, py::arg("sat_agc") = r.satAgc,
                  py::arg("ter_agc") = r.terAgc);
}
py::object toPython(const ProgressInfo& r) {
  return py::dict(py::arg("current_time") = r.currentTime,
                  py::arg("seconds_left") = optional(r.secondsLeft),
                  py::arg("percent") = optional(r.percent), py::arg("elapsed_time") = r.elapsedTime,
                  py::arg("start_time") = r.startTime, py::arg("end_time") = r.endTime);
}
py::object toPython(const QVariant& v) {
  return fromQVariant(v);
}
template <typename T>
py::object toPython(const T& v) {
  return py::cast(v);
}

// The events of the control, each with its parameters and whether they are its own values
// (a Variant, where -1 means not available) or a fixed type.
py::list eventTable() {
  py::list out;
  using Param = std::pair<std::string, std::string>;
  using Params = std::vector<Param>;
  // An event E with id 7 and one parameter p of type T is added as ("E", 7, (("p", "T"),)); an
  // event without parameters gets an empty tuple.
  auto add = [&out](const char* name, int id, const Params& params) {
    py::list each;
    for (const auto& [param, type] : params) each.append(py::make_tuple(param, type));
    out.append(py::make_tuple(name, id, py::tuple(each)));
  };
// The event list is expanded with these two macros, which turn names and types into strings, so
// the table follows the list without a second copy to maintain.
#define CORVANE_PY_ARG_(name, type) Param{#name, #type}
#define CORVANE_PY_EVENT_(name, id, ...) add(#name, id, Params{__VA_ARGS__});
  CORVANE_XMCONTROL_EVENTS(CORVANE_PY_EVENT_, CORVANE_PY_ARG_)
#undef CORVANE_PY_EVENT_
#undef CORVANE_PY_ARG_
  return out;
}

// Every failure number with its name: the control's table, then the Qt layer's own.
py::list errorTable() {
  py::list out;
  std::set<int> seen;
  for (const ErrorEntry& e : kErrorTable) {
    out.append(py::make_tuple(e.number, std::string(e.name), std::string(e.text)));
    seen.insert(e.number);
  }
  // Qt's meta-object data supplies the enum's keys and values. A number already in the control's
  // table is skipped, so that entry's name and text win; a remaining key Foo is listed as "kFoo"
  // with an empty text.
  const QMetaEnum numbers = QMetaEnum::fromType<Error::Number>();
  for (int i = 0; i < numbers.keyCount(); ++i)
    if (!seen.count(numbers.value(i)))
      out.append(py::make_tuple(numbers.value(i), std::string("k") + numbers.key(i), ""));
  return out;
}

// A Receiver on the loop thread, as the package's Receiver holds it.
class Native {
 public:
  Native(const QString& device, int replyTimeout, bool autoReconnect, py::function sink)
      : sink_(std::make_shared<Sink>()) {
    sink_->callable = std::move(sink);
    receiver_ = LoopThread::instance().run([&] {
      auto* r = new Receiver;
      r->setDevice(device);
      r->setReplyTimeout(replyTimeout);
      r->setAutoReconnect(autoReconnect);
      QObject::connect(r, &Receiver::eventRaised, r,
                       [sink = sink_](const QString& name, const QVariantMap& params) {
                         sink->deliver(name, params);
                       });
      // The connection's state as one more event, with whether a loss is to be reopened.
      QObject::connect(r, &Receiver::connectionStateChanged, r,
                       [sink = sink_, r](Receiver::ConnectionState state) {
                         sink->deliver(QStringLiteral("connection"),
                                       {{QStringLiteral("state"), static_cast<int>(state)},
                                        {QStringLiteral("auto_reconnect"), r->autoReconnect()}});
                       });
      return r;
    });
    std::lock_guard lock(liveMutex());
    live().insert(this);
  }
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  // release() comes first and outside the lock, because it may wait for the loop thread, where
  // another Native's destructor could want the same mutex.
  ~Native() {
    release();
    std::lock_guard lock(liveMutex());
    live().erase(this);
  }

  // At exit, before the loop stops: every receiver still alive closes its port.
  static void releaseAll() {
    std::set<Native*> all;
    {
      // The set is copied so that the mutex is free while release() waits for the loop thread; a
      // Native collected in a callback there needs it to erase itself.
      std::lock_guard lock(liveMutex());
      all = live();
    }
    for (Native* n : all) n->release();
  }

  // Closes the port and lets the Receiver go. On the loop thread, where this may run inside
  // one of its own signals (a collection in a callback), it goes once that signal is done.
  void release() {
    sink_->closed = true;
    Receiver* r = receiver_.exchange(nullptr);
    if (!r || forked()) return;  // a parent's Receiver stays with the parent's loop
    LoopThread& loop = LoopThread::instance();
    if (loop.stopped()) return;  // the receiver went with the loop's application
    if (loop.onLoopThread()) {
      r->deleteLater();
      return;
    }
    loop.run([r] { delete r; });
  }

  // Runs job(receiver) on the loop thread. The Receiver is looked up there: a release from
  // another thread after the caller's own check leaves the job nothing, never a Receiver
  // that is gone, and the caller a corvane.Error (PortClosedError).
  template <typename Job>
  auto onReceiver(Job job) {
    if (forked())
      Request::raise(Error::NotOpen, QStringLiteral("The receiver belongs to the parent process"),
                     "Receiver");
    if (LoopThread::instance().stopped())
      Request::raise(Error::NotOpen, QStringLiteral("The program is exiting"), "Receiver");
    try {
      return LoopThread::instance().run([&] {
        Receiver* r = receiver_.load();
        if (!r)
          throw Error(Error::NotOpen, QStringLiteral("The receiver has been released"),
                      QStringLiteral("Receiver"));
        return job(*r);
      });
    } catch (const Error& e) {
      Request::raise(e.number(), e.description(), "Receiver");
    }
  }

  // This process is a child forked after the receiver was made.
  bool forked() const { return generation_ != LoopThread::generation(); }

  // Starts a request on the loop thread; its reply comes as a Request.
  template <typename Call>
  std::shared_ptr<Request> request(Call call) {
    return onReceiver([&](Receiver& r) {
      return Request::watch(call(r), [](const auto& v) { return toPython(v); });
    });
  }

  template <typename Setter>
  void set(Setter setter) {
    onReceiver([&](Receiver& r) { setter(r); });
  }

  // The events the sink is given; None: every one.
  void forward(std::optional<std::set<std::string>> names) {
    // deliver() reads the names on the loop thread, so replacing them needs the lock. None lets
    // every event through, an empty set lets none through, and {"a"} passes only the event named
    // a.
    std::lock_guard lock(sink_->mutex);
    sink_->names = std::move(names);
  }

 private:
  struct Sink {
    std::mutex mutex;
    // Starts as an empty set, not as nullopt, so no event reaches Python until forward() asks for
    // some.
    std::optional<std::set<std::string>> names = std::set<std::string>{};
    std::atomic<bool> closed = false;
    py::object callable;  // released with the GIL, by the Native that owns it

    void deliver(const QString& qname, const QVariantMap& params) {
      // Tested before the GIL is requested: a closed sink costs no wait, and once the interpreter
      // is finalized the GIL must not be acquired.
      if (closed || !Py_IsInitialized()) return;
      const std::string name = qname.toStdString();
      {
        // The lock ends before the GIL is taken. forward() locks this mutex while holding the GIL,
        // so waiting for the GIL with the mutex held could deadlock the two threads. Filtering
        // first also spares unwanted events the wait for the GIL.
        std::lock_guard lock(mutex);
        if (names && !names->count(name)) return;
      }
      py::gil_scoped_acquire locked;
      // Waiting for the GIL may have taken long enough for release() to run on another thread, so
      // the flag is read again.
      if (closed) return;
      try {
        callable(name, fromQVariant(params));
      } catch (py::error_already_set& e) {
        // A Python exception must not travel through Qt's signal dispatch, so it goes to
        // sys.unraisablehook and the loop carries on.
        e.discard_as_unraisable(callable);
      }
    }
    // The last reference may be the one in the signal's lambda, dropped on the loop thread without
    // the GIL, so the destructor takes the GIL itself.
    ~Sink() {
      if (!callable || !Py_IsInitialized()) {
        callable.release();  // the interpreter is gone: nothing to give back
        return;
      }
      py::gil_scoped_acquire locked;
      // Emptied here because members are destroyed after this body, when the GIL acquired above
      // has already been given back.
      callable = py::object();
    }
  };

  static std::mutex& liveMutex() {
    static std::mutex m;
    return m;
  }
  // Insertion, removal and copying all happen under liveMutex(). The pointers own nothing; each
  // Native takes itself out in its destructor.
  static std::set<Native*>& live() {
    static std::set<Native*> all;
    return all;
  }

  std::atomic<Receiver*> receiver_ = nullptr;
  std::shared_ptr<Sink> sink_;
  int generation_ = LoopThread::generation();
};

}  // namespace
}  // namespace corvane::python

using namespace corvane;
using namespace corvane::python;

PYBIND11_MODULE(_corvane, m) {
  m.doc() = "The native half of corvane: use the package corvane, not this module.";
  m.attr("DEFAULT_REPLY_TIMEOUT_MS") = Receiver::DefaultReplyTimeout;
  m.attr("NO_CHANNEL") = Receiver::NoChannel;
  m.def("event_table", &eventTable,
        "The control's events: (name, id, ((parameter, type), ...)) for each.");
  m.def("error_table", &errorTable, "Every failure number: (number, name, text) for each.");
  m.def(
      "available_devices",
      [] {
        py::list list;
        QList<DeviceInfo> devices;
        {
          // It reads the system's tables and tries each socket: other threads go on meanwhile.
          py::gil_scoped_release released;
          devices = Receiver::availableDevices();
        }
        for (const DeviceInfo& d : devices)
          list.append(py::make_tuple(d.device(), d.path(), d.byIdPath(), d.description(),
                                     d.isShared(), d.isInUse(), d.holderPid(), d.holderProgram()));
        return list;
      },
      "The devices offered now: (device, path, by_id, description, shared, in_use, holder_pid, "
      "holder_program) for each.");
  m.def(
      "set_error_factory", [](py::object factory) { Request::errorFactory() = std::move(factory); },
      py::arg("factory"), "Sets the callable(number, description, source) giving exceptions.");

  py::class_<Request, std::shared_ptr<Request>>(m, "Request", "One request's reply to come.")
      .def("done", &Request::done, "Whether the reply (or the failure) has come.")
      .def("wait", &Request::wait, py::arg("seconds"),
           "Waits up to seconds with the GIL released; whether the request is done.")
      .def("result", &Request::result, py::arg("source"),
           "Waits for the reply, answering signals; a failure raises the factory's exception.")
      .def("take", &Request::take, py::arg("source"), "The reply of a done request.")
      .def("cancel", &Request::cancel, "Drops the reply that may still come.")
      .def("add_done_callback", &Request::addDoneCallback, py::arg("fn"),
           "fn() runs once the request is done, on the loop thread.");

  using R = Receiver;
  using N = Native;
  py::class_<N>(m, "Native", "A corvane::Receiver on the module's loop thread.")
      .def(py::init<const QString&, int, bool, py::function>(), py::arg("device"),
           py::arg("reply_timeout_ms"), py::arg("auto_reconnect"), py::arg("sink"))
      .def("release", &N::release)
      .def("forward", &N::forward, py::arg("names"))
      .def("open", [](N& n) { return n.request([](R& r) { return r.open(); }); })
      .def("close", [](N& n) { return n.request([](R& r) { return r.close(); }); })
      .def("power_up",
           [](N& n, int a, int b, int c, int type, int compatibility) {
             return n.request([&](R& r) {
               return r.powerUp(a, b, c, type, static_cast<R::CompatibilityBytes>(compatibility));
             });
           })
      .def("power_down",
           [](N& n, int save) {
             return n.request([&](R& r) { return r.powerDown(static_cast<R::PowerSave>(save)); });
           })
      .def("tune",
           [](N& n, int channel, int method, int audio, int program, int routing) {
             return n.request(
                 [&](R& r) { return r.tune(channel, method, audio, program, routing); });
           })
      .def("set_muted",
           [](N& n, bool muted) { return n.request([&](R& r) { return r.setMuted(muted); }); })
      .def("channel_info",
           [](N& n, int channel, bool next, int program) {
             return n.request([&](R& r) { return r.requestChannelInfo(channel, next, program); });
           })
      .def("lineup", [](N& n) { return n.request([](R& r) { return r.lineup(); }); })
      .def("extended_channel_info",
           [](N& n, int channel) {
             return n.request([&](R& r) { return r.requestExtendedChannelInfo(channel); });
           })
      .def("monitor",
           [](N& n, int channel, int labels) {
             return n.request(
                 [&](R& r) { return r.monitor(channel, R::MonitorLabels::fromInt(labels)); });
           })
      .def("request_radio_id",
           [](N& n) { return n.request([](R& r) { return r.requestRadioId(); }); })
      .def("chipset_info",
           [](N& n) { return n.request([](R& r) { return r.requestChipsetInfo(); }); })
      .def("request_signal_quality",
           [](N& n) { return n.request([](R& r) { return r.requestSignalQuality(); }); })
      .def("send_command",
           [](N& n, const QString& hex, int framing) {
             return n.request(
                 [&](R& r) { return r.sendCommand(hex, static_cast<R::Framing>(framing)); });
           })
      .def("progress_information",
           [](N& n, int lowest) {
             return n.request([&](R& r) { return r.requestProgressInfo(lowest); });
           })
      .def("call",
           [](N& n, const QString& member, const py::list& args) {
             QVariantList values;
             for (const auto& a : args) values.push_back(toQVariant(a));
             return n.request([&](R& r) { return r.call(member, values); });
           })
      .def("set_device", [](N& n, const QString& d) { n.set([&](R& r) { r.setDevice(d); }); })
      .def("set_token_file",
           [](N& n, const QString& path) { n.set([&](R& r) { r.setTokenFile(path); }); })
      .def("set_ca_file",
           [](N& n, const QString& path) { n.set([&](R& r) { r.setCaFile(path); }); })
      .def("set_reply_timeout", [](N& n, int ms) { n.set([&](R& r) { r.setReplyTimeout(ms); }); })
      .def("set_auto_reconnect",
           [](N& n, bool on) { n.set([&](R& r) { r.setAutoReconnect(on); }); })
      // Every property at once: one trip to the loop thread, one consistent view.
      .def("state", [](N& n) {
        return n.onReceiver([&](const R& r) {
          py::gil_scoped_acquire locked;
          return py::dict(py::arg("device") = r.device(),
                          py::arg("connection_state") = static_cast<int>(r.connectionState()),
                          py::arg("auto_reconnect") = r.autoReconnect(),
                          py::arg("reply_timeout_ms") = r.replyTimeout(),
                          py::arg("powered") = r.isPowered(), py::arg("channel") = r.channel(),
                          py::arg("channel_name") = r.channelName(), py::arg("genre") = r.genre(),
                          py::arg("artist") = r.artist(), py::arg("title") = r.title(),
                          py::arg("muted") = r.isMuted(), py::arg("radio_id") = r.radioId(),
                          py::arg("song_time_known") = r.isSongTimeKnown(),
                          py::arg("song_start_time") = r.songStartTime(),
                          py::arg("song_end_time") = r.songEndTime(),
                          py::arg("song_total_seconds") = r.songTotalSeconds(),
                          py::arg("song_elapsed_seconds") = r.songElapsedSeconds(),
                          py::arg("song_remaining_seconds") = r.songRemainingSeconds(),
                          py::arg("song_progress_percent") = r.songProgressPercent(),
                          py::arg("signal_quality") = toPython(r.signalQuality()));
        });
      });

  py::module_::import("os").attr("register_at_fork")(
      py::arg("before") = py::cpp_function(&LoopThread::beforeFork),
      py::arg("after_in_parent") = py::cpp_function(&LoopThread::afterForkInParent),
      py::arg("after_in_child") = py::cpp_function(&LoopThread::afterForkInChild));

  // Our own event loop ends before the interpreter does.
  py::module_::import("atexit").attr("register")(py::cpp_function([] {
    beginExit();
    Native::releaseAll();
    LoopThread::instance().stop();
    letReturningThreadsIn();
  }));
}
