// SPDX-License-Identifier: MIT
// The requests of the QML type Receiver: the C++ requests, with a JavaScript callback in
// place of the future.
#include "qt/qml_types.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlInfo>
#include <functional>
#include <vector>

namespace corvane::qml {
namespace {

// A request's arguments from QML: its values in order, and the callback after them.
struct Arguments {
  std::vector<QJSValue> values;
  QJSValue callback;

  Arguments(std::initializer_list<const QJSValue*> given) {
    for (const QJSValue* v : given) {
      if (v->isCallable())
        callback = *v;
      else if (!v->isUndefined())
        values.push_back(*v);
    }
  }
  int number(size_t i, int otherwise) const {
    return i < values.size() ? values[i].toInt() : otherwise;
  }
  bool flag(size_t i, bool otherwise) const {
    return i < values.size() ? values[i].toBool() : otherwise;
  }
};

}  // namespace

// The callback is called once, always on a later turn of the engine's loop than the call, and
// also when the Receiver is gone by then (with the failure that cancelled the request): the
// engine, not the Receiver, is what it needs.
template <typename T>
void QmlReceiver::answer(QFuture<T> future, const QJSValue& callback) {
  if (!callback.isCallable()) return;
  QPointer<QJSEngine> engine = qjsEngine(this);
  if (!engine) return;
  QPointer<QmlReceiver> self = this;
  auto later = [engine, self, callback](std::function<QJSValueList(QJSEngine&)> args) {
    if (!engine) return;
    QMetaObject::invokeMethod(
        engine.data(),
        [engine, self, callback, args = std::move(args)]() mutable {
          const QJSValue result = callback.call(args(*engine));
          if (!result.isError()) return;
          if (self)
            qmlWarning(self) << result.toString();
          else
            qWarning("Receiver callback: %s", qPrintable(result.toString()));
        },
        Qt::QueuedConnection);
  };
  auto failed = [later](const Error& e) {
    later([e](QJSEngine& js) { return QJSValueList{QJSValue(), js.toScriptValue(e)}; });
  };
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
  if (isActive() && connectionState() == Closed && !device().trimmed().isEmpty()) Receiver::open();
}

void QmlReceiver::open(const QJSValue& callback) {
  answer(Receiver::open(), callback);
}

void QmlReceiver::close(const QJSValue& callback) {
  answer(Receiver::close(), callback);
}

void QmlReceiver::powerUp(const QJSValue& a1, const QJSValue& a2, const QJSValue& a3,
                          const QJSValue& a4, const QJSValue& a5, const QJSValue& a6) {
  const Arguments args{&a1, &a2, &a3, &a4, &a5, &a6};
  answer(Receiver::powerUp(
             args.number(0, 16), args.number(1, 16), args.number(2, 16), args.number(3, 1),
             CompatibilityBytes(args.number(4, int(CompatibilityBytes::SendCompatibilityBytes)))),
         args.callback);
}

void QmlReceiver::powerDown(const QJSValue& a1, const QJSValue& a2) {
  const Arguments args{&a1, &a2};
  answer(Receiver::powerDown(PowerSave(args.number(0, int(PowerSave::PowerSaveOn)))),
         args.callback);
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

void QmlReceiver::requestChannelInfo(int channel, const QJSValue& a1, const QJSValue& a2,
                                     const QJSValue& a3) {
  const Arguments args{&a1, &a2, &a3};
  answer(Receiver::requestChannelInfo(channel, args.flag(0, false), args.number(1, 0)),
         args.callback);
}

void QmlReceiver::requestExtendedChannelInfo(int channel, const QJSValue& callback) {
  answer(Receiver::requestExtendedChannelInfo(channel), callback);
}

void QmlReceiver::monitor(int channel, const QJSValue& a1, const QJSValue& a2) {
  const Arguments args{&a1, &a2};
  answer(Receiver::monitor(channel, MonitorLabels(args.number(0, AllLabels))), args.callback);
}

void QmlReceiver::requestRadioId(const QJSValue& callback) {
  answer(Receiver::requestRadioId(), callback);
}

void QmlReceiver::requestChipsetInfo(const QJSValue& callback) {
  answer(Receiver::requestChipsetInfo(), callback);
}

void QmlReceiver::requestSignalQuality(const QJSValue& callback) {
  answer(Receiver::requestSignalQuality(), callback);
}

void QmlReceiver::sendCommand(const QString& hex, const QJSValue& a1, const QJSValue& a2) {
  const Arguments args{&a1, &a2};
  answer(Receiver::sendCommand(hex, Framing(args.number(0, int(Framing::Framed)))), args.callback);
}

void QmlReceiver::requestProgressInfo(const QJSValue& a1, const QJSValue& a2) {
  const Arguments args{&a1, &a2};
  answer(Receiver::requestProgressInfo(args.number(0, 100)), args.callback);
}

void QmlReceiver::call(const QString& member, const QVariantList& args, const QJSValue& callback) {
  answer(Receiver::call(member, args), callback);
}

}  // namespace corvane::qml
