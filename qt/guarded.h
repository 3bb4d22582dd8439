// SPDX-License-Identifier: MIT
#pragma once
// A Receiver fails the requests still waiting once it is gone, on the owner's next turn, and an
// owner usually dies with its Receiver. Qt 6.4 asserts when a continuation's context object has
// died by the time its future finishes, so a continuation of a Receiver's future is attached
// without a context (it runs on the owner's thread, where the Receiver finishes its futures) and
// guarded here: it does nothing once its object is gone.

#include <QObject>
#include <QPointer>
#include <utility>

namespace corvane::qt {

namespace detail {
template <class F, class R, class... A>
auto guardedCall(QPointer<QObject> alive, F f, R (F::*)(A...) const) {
  return [alive, f = std::move(f)](A... args) mutable -> R {
    if (!alive) return R();
    return f(std::forward<A>(args)...);
  };
}
template <class F, class R, class... A>
auto guardedCall(QPointer<QObject> alive, F f, R (F::*)(A...)) {
  return [alive, f = std::move(f)](A... args) mutable -> R {
    if (!alive) return R();
    return f(std::forward<A>(args)...);
  };
}
}  // namespace detail

// `f`, called only while `object` lives; otherwise a default result.
template <class F>
auto guarded(QObject* object, F f) {
  return detail::guardedCall(QPointer<QObject>(object), std::move(f), &F::operator());
}

}  // namespace corvane::qt
