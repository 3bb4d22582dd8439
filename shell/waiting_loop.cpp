// SPDX-License-Identifier: MIT
#include "shell/waiting_loop.h"

#include <QAbstractEventDispatcher>
#include <QTimer>
#include <algorithm>
#include <climits>

namespace corvane::shell {

// Blocks the caller in a nested Qt event loop until a condition holds or the time is up. run lets
// wait do the blocking and drains pending events only on success, while wake, called during event
// handling, ends the innermost loop early.
bool WaitingLoop::run(int64_t ms, const std::function<bool()>& done) {
  if (!wait(ms, done)) return false;
  drain();
  return true;
}

void WaitingLoop::drain() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  for (int turn = 0; dispatcher && turn < kDrainTurns; ++turn)
    if (!dispatcher->processEvents(QEventLoop::AllEvents)) break;
}

bool WaitingLoop::wait(int64_t ms, const std::function<bool()>& done) {
  if (done()) return true;
  QEventLoop loop;
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
  timeout.start(static_cast<int>(std::clamp<int64_t>(ms, 0, INT32_MAX)));
  // Kept on the stack so that an event handler may start another run: the outer wait gets its loop
  // and condition back afterwards.
  QEventLoop* outer = current_;
  const std::function<bool()>* outerDone = done_;
  current_ = &loop;
  done_ = &done;
  loop.exec();
  current_ = outer;
  done_ = outerDone;
  // Asked again because the timeout ends the loop just as wake does.
  return done();
}

void WaitingLoop::wake() {
  if (current_ && done_ && (*done_)()) current_->quit();
}

}  // namespace corvane::shell
