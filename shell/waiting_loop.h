// SPDX-License-Identifier: MIT
#pragma once
// The event loop a session waits and sleeps in. A wait must let the serial port and every other
// event run, yet end the moment its condition holds: each raised event wakes it.

#include <QEventLoop>
#include <cstdint>
#include <functional>

#include "automation/component.h"

namespace corvane::shell {

//
// Once the condition holds, whatever has already arrived is handled too (the rest of a reply
// whose event was awaited): the next statement then follows it in the output however the
// bytes were split on their way, and a replayed session prints the same every time.
class WaitingLoop {
 public:
  // Runs the event loop until done() holds or the time is up; tells whether done() holds.
  bool run(int64_t ms, const std::function<bool()>& done);
  // Ends the innermost run once its condition holds.
  void wake();

 private:
  // A receiver that never stops talking still lets the script go on.
  static constexpr int kDrainTurns = 1000;

  bool wait(int64_t ms, const std::function<bool()>& done);
  void drain();

  QEventLoop* current_ = nullptr;
  const std::function<bool()>* done_ = nullptr;
};

// Wakes a loop on every event of the control it is advised to.
class WakingSink : public EventSink {
 public:
  explicit WakingSink(WaitingLoop& loop) : loop_(loop) {}
  void onEvent(int32_t, VariantRefs) override { loop_.wake(); }

 private:
  WaitingLoop& loop_;
};

}  // namespace corvane::shell
