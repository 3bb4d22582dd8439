// SPDX-License-Identifier: MIT
// The requests of the QML type Receiver: the C++ requests, with a JavaScript callback in
// place of the future.
#include "qt/qml_types.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlInfo>
#include <chrono>
#include <functional>

namespace corvane::qml {
namespace {

using Ms = std::chrono::milliseconds;

// A QML request's deadline: its own when given, else the Receiver's.
Ms deadline(const Receiver& r, int timeout) {
  // A negative timeout stands for none given, so 0 is a deadline in its own right: it goes on as 0
  // ms, which the C++ request() raises to 1. With a replyTimeout of 4000, a timeout of -1 gives
  // 4000 ms and one of 500 gives 500 ms.
  return Ms(timeout < 0 ? r.replyTimeout() : timeout);
}

}  // namespace

// The callback is called once, always on a later turn of the engine's loop than the call, and
// also when the Receiver is gone by then (with the failure that cancelled the request): the
// engine, not the Receiver, is what it needs.
template <typename T>
void QmlReceiver::answer(QFuture<T> future, const QJSValue& callback) {
  // Without a function nothing is attached to the future. The request was made before answer() was
  // entered, so it runs on regardless, and a failure still reaches errorOccurred.
  if (!callback.isCallable()) return;
  // Weak pointers, as the reply may come after either object is gone. The engine is needed for the
  // call itself, the Receiver just to tie a warning to its place in the QML source.
  QPointer<QJSEngine> engine = qjsEngine(this);
  if (!engine) return;
  QPointer<QmlReceiver> self = this;
  // Takes a builder of the arguments rather than the arguments themselves. A continuation may run
  // on the thread that finishes the promise, which is the control's when it gives up on a blocked
  // owner, while script values belong to the engine's thread. The builder runs there, inside the
  // queued call.
  auto later = [engine, self, callback](std::function<QJSValueList(QJSEngine&)> args) {
    if (!engine) return;
    // Queued even when this already is the engine's thread: a refused request returns a finished
    // future, whose continuation runs inside then(), and a direct call would reach the function
    // before the request had returned to the script.
    QMetaObject::invokeMethod(
        engine.data(),
        [engine, self, callback, args = std::move(args)]() mutable {
          const QJSValue result = callback.call(args(*engine));
          // An exception thrown by the function comes back as an error value, not as a C++
          // exception. It is printed here because the value is dropped afterwards.
          if (!result.isError()) return;
          if (self)
            qmlWarning(self) << result.toString();
          else
            qWarning("Receiver callback: %s", qPrintable(result.toString()));
        },
        Qt::QueuedConnection);
  };
  // onFailed() chooses its handler by the argument's type, so this one takes the Error that
  // request() and refuse() store in the promise. A stored exception skips the then() step, so one
  // outcome leads to one call.
  auto failed = [later](const Error& e) {
    later([e](QJSEngine& js) { return QJSValueList{QJSValue(), js.toScriptValue(e)}; });
  };
  // A QFuture<void> has no result and its continuation takes no argument, hence the separate
  // branch. The function is then called without arguments, so both its parameters read as
  // undefined.
  if constexpr (std::is_void_v<T>) {
    future.then([later] { later([](QJSEngine&) { return QJSValueList{}; }); }).onFailed(failed);
  } else {
    future
        .then([later](const T& reply) {
          later([reply](QJSEngine& js) { return QJSValueList{js.toScriptValue(reply)}; });
        })
        .onFailed(failed);
  }
}

void QmlReceiver::componentComplete() {
  // When active was set before device, setActive() found no device and could not open at once;
  // that is made up for here. When device came first, the state is Opening by now and a second
  // open is avoided. With a blank device nothing happens here: the step setActive() queued makes
  // the attempt that reports the missing device.
  if (isActive() && connectionState() == Closed && !device().trimmed().isEmpty()) Receiver::open();
}

void QmlReceiver::open(const QJSValue& callback) {
  // The qualified name is needed in these methods: the overloads of this class hide those of
  // Receiver, and the unqualified name would find the ones that return no future.
  answer(Receiver::open(), callback);
}

void QmlReceiver::close(const QJSValue& callback) {
  answer(Receiver::close(), callback);
}

void QmlReceiver::powerUp(const QJSValue& callback, int timeout) {
  // The deadline goes first because its type, milliseconds rather than int, selects the C++
  // overload that takes one. Arguments missing from a form are left out of the C++ call too, so
  // their defaults are kept in one place, the C++ class.
  answer(Receiver::powerUp(deadline(*this, timeout)), callback);
}
void QmlReceiver::powerUp(int channelLabelSize, const QJSValue& callback, int timeout) {
  answer(Receiver::powerUp(deadline(*this, timeout), channelLabelSize), callback);
}
void QmlReceiver::powerUp(int channelLabelSize, int categoryLabelSize, const QJSValue& callback,
                          int timeout) {
  answer(Receiver::powerUp(deadline(*this, timeout), channelLabelSize, categoryLabelSize),
         callback);
}
void QmlReceiver::powerUp(int channelLabelSize, int categoryLabelSize, int artistTitleSize,
                          const QJSValue& callback, int timeout) {
  answer(Receiver::powerUp(deadline(*this, timeout), channelLabelSize, categoryLabelSize,
                           artistTitleSize),
         callback);
}
void QmlReceiver::powerUp(int channelLabelSize, int categoryLabelSize, int artistTitleSize,
                          int radioType, const QJSValue& callback, int timeout) {
  answer(Receiver::powerUp(deadline(*this, timeout), channelLabelSize, categoryLabelSize,
                           artistTitleSize, radioType),
         callback);
}
void QmlReceiver::powerUp(int channelLabelSize, int categoryLabelSize, int artistTitleSize,
                          int radioType, CompatibilityBytes compatibility, const QJSValue& callback,
                          int timeout) {
  answer(Receiver::powerUp(deadline(*this, timeout), channelLabelSize, categoryLabelSize,
                           artistTitleSize, radioType, compatibility),
         callback);
}

void QmlReceiver::powerDown(const QJSValue& callback, int timeout) {
  answer(Receiver::powerDown(deadline(*this, timeout)), callback);
}
void QmlReceiver::powerDown(PowerSave powerSave, const QJSValue& callback, int timeout) {
  answer(Receiver::powerDown(deadline(*this, timeout), powerSave), callback);
}

void QmlReceiver::tune(int channel, const QJSValue& callback, int timeout) {
  answer(Receiver::tune(deadline(*this, timeout), channel), callback);
}
void QmlReceiver::tune(int channel, int method, const QJSValue& callback, int timeout) {
  answer(Receiver::tune(deadline(*this, timeout), channel, method), callback);
}
void QmlReceiver::tune(int channel, int method, int audioData, const QJSValue& callback,
                       int timeout) {
  answer(Receiver::tune(deadline(*this, timeout), channel, method, audioData), callback);
}
void QmlReceiver::tune(int channel, int method, int audioData, int programType,
                       const QJSValue& callback, int timeout) {
  answer(Receiver::tune(deadline(*this, timeout), channel, method, audioData, programType),
         callback);
}
void QmlReceiver::tune(int channel, int method, int audioData, int programType, int routing,
                       const QJSValue& callback, int timeout) {
  answer(Receiver::tune(deadline(*this, timeout), channel, method, audioData, programType, routing),
         callback);
}

void QmlReceiver::setMuted(bool muted, const QJSValue& callback, int timeout) {
  answer(Receiver::setMuted(deadline(*this, timeout), muted), callback);
}

void QmlReceiver::requestChannelInfo(int channel, const QJSValue& callback, int timeout) {
  answer(Receiver::requestChannelInfo(deadline(*this, timeout), channel), callback);
}
void QmlReceiver::requestChannelInfo(int channel, bool next, const QJSValue& callback,
                                     int timeout) {
  answer(Receiver::requestChannelInfo(deadline(*this, timeout), channel, next), callback);
}
void QmlReceiver::requestChannelInfo(int channel, bool next, int programType,
                                     const QJSValue& callback, int timeout) {
  answer(Receiver::requestChannelInfo(deadline(*this, timeout), channel, next, programType),
         callback);
}

void QmlReceiver::requestExtendedChannelInfo(int channel, const QJSValue& callback, int timeout) {
  answer(Receiver::requestExtendedChannelInfo(deadline(*this, timeout), channel), callback);
}

void QmlReceiver::monitor(int channel, const QJSValue& callback, int timeout) {
  answer(Receiver::monitor(deadline(*this, timeout), channel), callback);
}
void QmlReceiver::monitor(int channel, MonitorLabels labels, const QJSValue& callback,
                          int timeout) {
  answer(Receiver::monitor(deadline(*this, timeout), channel, labels), callback);
}

void QmlReceiver::requestRadioId(const QJSValue& callback, int timeout) {
  answer(Receiver::requestRadioId(deadline(*this, timeout)), callback);
}

void QmlReceiver::requestChipsetInfo(const QJSValue& callback, int timeout) {
  answer(Receiver::requestChipsetInfo(deadline(*this, timeout)), callback);
}

void QmlReceiver::requestSignalQuality(const QJSValue& callback, int timeout) {
  answer(Receiver::requestSignalQuality(deadline(*this, timeout)), callback);
}

void QmlReceiver::sendCommand(const QString& hex, const QJSValue& callback) {
  answer(Receiver::sendCommand(hex), callback);
}
void QmlReceiver::sendCommand(const QString& hex, Framing framing, const QJSValue& callback) {
  answer(Receiver::sendCommand(hex, framing), callback);
}

void QmlReceiver::requestProgressInfo(const QJSValue& callback) {
  answer(Receiver::requestProgressInfo(), callback);
}
void QmlReceiver::requestProgressInfo(int lowestToRegister, const QJSValue& callback) {
  answer(Receiver::requestProgressInfo(lowestToRegister), callback);
}

void QmlReceiver::call(const QString& member, const QVariantList& args, const QJSValue& callback) {
  answer(Receiver::call(member, args), callback);
}

}  // namespace corvane::qml
