// SPDX-License-Identifier: MIT
#pragma once
// The Qt application every test process needs before it touches the serial component, a
// widget or the event loop, and small helpers to run that loop from a test.

#include <chrono>
#include <functional>

class QApplication;
class QProcess;

namespace corvane::testing {

// Creates the process's QApplication once (on the offscreen platform unless QT_QPA_PLATFORM
// says otherwise). Safe to call from every test; does nothing when an application exists.
void ensureQtApp();
// The same application, for tests that drive widgets.
QApplication& qtApp();

// Runs the event loop for the given time, sleeping while nothing happens.
void spinFor(std::chrono::milliseconds duration);

// Runs the event loop until done() holds or the timeout passes; returns done().
bool spinUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs the event loop until everything posted to it so far has been delivered: a notification
// queued before the call has run when it returns. What such a notification posts in turn may
// still wait.
void deliverPosted();

// The same as spinUntil, but woken by every event rather than on a tick: for loops that wait on the
// port thousands of times.
bool runUntil(const std::function<bool()>& done,
              std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Waits for a started program to end. An event loop the test ran meanwhile may already have
// seen it end, and then waitForFinished alone would report a failure.
bool waitForExit(QProcess& process, std::chrono::milliseconds timeout);

// How long the process's threads have wanted a processor so far: the time they ran plus the
// time they stood ready in the run queue. A thread that spins wants one all the time, however
// busy the machine is and however little of it the thread then gets; a waiting one hardly ever.
std::chrono::milliseconds processCpuDemand();
// The processor time the process wants while the event loop runs for `duration` with nothing to
// do: well under `duration` unless something spins.
std::chrono::milliseconds cpuTimeWhileSpinning(std::chrono::milliseconds duration);

}  // namespace corvane::testing
