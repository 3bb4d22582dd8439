// SPDX-License-Identifier: MIT
// The requests of the QML type Receiver: the C++ requests, with a JavaScript callback in
// place of the future.
#include "qt/qml_types.h"

#include <QJSEngine>
#include <QQmlInfo>
#include <vector>

#include "qt/guarded.h"

namespace corvane::qml {
namespace {

// A request's arguments from QML: its values in order, and the callback after them.
struct Arguments {
  std::vector<QJSValue> values;
  QJSValue callback;

  // Sorts the arguments by kind, not by position, so the callback may follow however many values
  // the script gave. For tune(8, 2, fn), a1 is 2, a2 is fn and a3 to a5 are undefined: values
  // becomes {2}, callback becomes fn, and the readers below supply the defaults for the rest. Of
  // two functions, the later one is kept.
  Arguments(std::initializer_list<const QJSValue*> given) {
    for (const QJSValue* v : given) {
      if (v->isCallable())
        callback = *v;
      else if (!v->isUndefined())
        values.push_back(*v);
    }
  }
  // Converts by JavaScript's rules, so a numeric string counts as its number. An index past the
  // end yields the default: with values {2}, number(0, 2) reads the 2 and number(1, 0) returns 0.
  int number(size_t i, int otherwise) const {
    return i < values.size() ? values[i].toInt() : otherwise;
  }
  bool flag(size_t i, bool otherwise) const {
    return i < values.size() ? values[i].toBool() : otherwise;
  }
};

}  // namespace

// Attaches the callback to a request that has already been made. Without a callable callback
// nothing is attached, yet the request runs on and its failure still reaches errorOccurred.
template <typename T>
void QmlReceiver::answer(QFuture<T> future, const QJSValue& callback) {
  if (!callback.isCallable()) return;
  auto call = [this, callback](const QJSValueList& args) mutable {
    // An exception thrown in the script comes back from call() as an error value, not as a C++
    // exception. It is turned into a QML warning here, or it would pass unnoticed.
    const QJSValue result = callback.call(args);
    if (result.isError()) qmlWarning(this) << result.toString();
  };
  // Looked up when the outcome arrives, not when the request is made. Without an engine at that
  // moment, a reply or Error cannot become a script value and the callback is skipped.
  auto engine = [this] { return qjsEngine(this); };
  if constexpr (std::is_void_v<T>) {
    // A failed future skips then() and hands its exception to onFailed(). A void reply has nothing
    // to convert, so the callback runs without arguments and sees both parameters as undefined.
    future.then(qt::guarded(this, [call]() mutable { call({}); }))
        .onFailed(qt::guarded(this, [call, engine](const Error& e) mutable {
          if (QJSEngine* js = engine()) call({QJSValue(), js->toScriptValue(e)});
        }));
  } else {
    future
        .then(qt::guarded(this,
                          [call, engine](const T& reply) mutable {
                            if (QJSEngine* js = engine()) call({js->toScriptValue(reply)});
                          }))
        .onFailed(qt::guarded(this, [call, engine](const Error& e) mutable {
          if (QJSEngine* js = engine()) call({QJSValue(), js->toScriptValue(e)});
        }));
  }
}

void QmlReceiver::open(const QJSValue& callback) {
  answer(Receiver::open(), callback);
}

void QmlReceiver::close(const QJSValue& callback) {
  answer(Receiver::close(), callback);
}

void QmlReceiver::powerUp(const QJSValue& a1, const QJSValue& a2, const QJSValue& a3,
                          const QJSValue& a4, const QJSValue& a5, const QJSValue& a6) {
  // powerUp(24, fn) leaves values {24}, so the request goes out with 24, 16, 16, 1 and
  // CompatibilityBytes::Send.
  const Arguments args{&a1, &a2, &a3, &a4, &a5, &a6};
  answer(Receiver::powerUp(args.number(0, 16), args.number(1, 16), args.number(2, 16),
                           args.number(3, 1),
                           CompatibilityBytes(args.number(4, int(CompatibilityBytes::Send)))),
         args.callback);
}

void QmlReceiver::powerDown(const QJSValue& a1, const QJSValue& a2) {
  const Arguments args{&a1, &a2};
  answer(Receiver::powerDown(PowerSave(args.number(0, int(PowerSave::On)))), args.callback);
}

void QmlReceiver::tune(int channel, const QJSValue& a1, const QJSValue& a2, const QJSValue& a3,
                       const QJSValue& a4, const QJSValue& a5) {
  const Arguments args{&a1, &a2, &a3, &a4, &a5};
  answer(Receiver::tune(channel, args.number(0, 2), args.number(1, 0), args.number(2, 0),
                        args.number(3, 1)),
         args.callback);
}

void QmlReceiver::setMuted(bool muted, const QJSValue& callback) {
  answer(Receiver::setMuted(muted), callback);
}

void QmlReceiver::channelInfo(int channel, const QJSValue& a1, const QJSValue& a2,
                              const QJSValue& a3) {
  const Arguments args{&a1, &a2, &a3};
  answer(Receiver::channelInfo(channel, args.flag(0, false), args.number(1, 0)), args.callback);
}

void QmlReceiver::extendedChannelInfo(int channel, const QJSValue& callback) {
  answer(Receiver::extendedChannelInfo(channel), callback);
}

void QmlReceiver::monitor(int channel, const QJSValue& a1, const QJSValue& a2) {
  // A value of 0 selects no labels, which Receiver::monitor treats as the end of monitoring.
  const Arguments args{&a1, &a2};
  answer(Receiver::monitor(channel, MonitorLabels(args.number(0, AllLabels))), args.callback);
}

void QmlReceiver::requestRadioId(const QJSValue& callback) {
  answer(Receiver::requestRadioId(), callback);
}

void QmlReceiver::chipsetInfo(const QJSValue& callback) {
  answer(Receiver::chipsetInfo(), callback);
}

void QmlReceiver::requestSignalQuality(const QJSValue& callback) {
  answer(Receiver::requestSignalQuality(), callback);
}

void QmlReceiver::sendCommand(const QString& hex, const QJSValue& a1, const QJSValue& a2) {
  const Arguments args{&a1, &a2};
  answer(Receiver::sendCommand(hex, Framing(args.number(0, int(Framing::Framed)))), args.callback);
}

void QmlReceiver::progressInformation(const QJSValue& a1, const QJSValue& a2) {
  const Arguments args{&a1, &a2};
  answer(Receiver::progressInformation(args.number(0, 100)), args.callback);
}

void QmlReceiver::call(const QString& member, const QVariantList& args, const QJSValue& callback) {
  answer(Receiver::call(member, args), callback);
}

}  // namespace corvane::qml
