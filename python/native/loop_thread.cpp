// SPDX-License-Identifier: MIT
#include "python/native/loop_thread.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <clocale>
#include <optional>
#include <string>

namespace py = pybind11;

namespace corvane::python {

namespace {

// The loop of this process: stopped at exit, never destroyed; a forked child's parent loop is
// left as the fork copied it, since its thread did not come along.
std::atomic<LoopThread*> current{nullptr};
std::atomic<int> generations{0};
// The application of a loop a fork left behind: QCoreApplication::instance() still names it in
// the child, whose own loop must not take it for the program's.
std::atomic<QCoreApplication*> leftBehind{nullptr};

// How long a fork waits for the loop thread to come to rest: a loop busy longer than that in
// one job forks as it is.
constexpr auto kParkWait = std::chrono::seconds(5);

}  // namespace

namespace {

std::atomic<bool> exiting{false};
std::atomic<std::thread::id> exiter;
std::atomic<int> returning{0};  // threads between enterPython() and enteredPython()
// How long the exit lets threads on their way back in, at most.
constexpr auto kReturnWait = std::chrono::seconds(2);

}  // namespace

void beginExit() {
  exiter.store(std::this_thread::get_id());
  exiting.store(true);
}

void letReturningThreadsIn() {
  const auto until = std::chrono::steady_clock::now() + kReturnWait;
  while (returning.load() > 0 && std::chrono::steady_clock::now() < until) {
    py::gil_scoped_release unlocked;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void enterPython() {
  // Counted first, then the flag: the exit either sees this thread on its way, or the thread
  // sees the exit.
  ++returning;
  if (exiting.load() && std::this_thread::get_id() != exiter.load()) {
    --returning;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
}

void enteredPython() {
  --returning;
}

LoopThread& LoopThread::instance() {
  LoopThread* loop = current.load();
  if (!loop) {
    auto* made = new LoopThread;
    if (current.compare_exchange_strong(loop, made))
      loop = made;
    else
      delete made;
  }
  return *loop;
}

int LoopThread::generation() {
  return generations.load();
}

void LoopThread::beforeFork() {
  LoopThread* loop = current.load();
  if (!loop) return;
  std::unique_lock lock(loop->mutex_);
  if (!loop->thread_.joinable() || loop->stopped_ ||
      loop->thread_.get_id() == std::this_thread::get_id())
    return;
  loop->parkAsked_ = true;
  QMetaObject::invokeMethod(
      loop->context_,
      [loop] {
        std::unique_lock rest(loop->mutex_);
        loop->parked_ = true;
        loop->ready_.notify_all();
        loop->ready_.wait(rest, [loop] { return !loop->parkAsked_; });
        loop->parked_ = false;
      },
      Qt::QueuedConnection);
  lock.unlock();
  // The loop may be waiting for the GIL to hand over an event: it must get it to rest. The
  // mutex goes before the GIL comes back, which a caller of context() holds while it waits
  // for the mutex.
  py::gil_scoped_release unlocked;
  lock.lock();
  loop->ready_.wait_for(lock, kParkWait, [loop] { return loop->parked_; });
  lock.unlock();
}

void LoopThread::afterForkInParent() {
  LoopThread* loop = current.load();
  if (!loop) return;
  {
    std::lock_guard lock(loop->mutex_);
    loop->parkAsked_ = false;
  }
  loop->ready_.notify_all();
}

void LoopThread::afterForkInChild() {
  LoopThread* loop = current.load();
  if (!loop || !loop->thread_.joinable()) return;  // no loop of our own ran: nothing to leave
  leftBehind.store(qobject_cast<QCoreApplication*>(loop->context_));
  current.store(new LoopThread);
  ++generations;
}

QObject* LoopThread::context() {
  std::unique_lock lock(mutex_);
  if (!context_ && !stopped_) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app != leftBehind.load()) {
      context_ = app;
    } else {
      thread_ = std::thread([this] { runOwnApplication(); });
      ready_.wait(lock, [this] { return context_ != nullptr; });
    }
  }
  return context_;
}

bool LoopThread::onLoopThread() {
  context();  // the loop first, as above
  // Under the mutex: a daemon thread may ask while the exit ends the loop's application.
  std::lock_guard lock(mutex_);
  return context_ && QThread::currentThread() == context_->thread();
}

void LoopThread::stop() {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) return;
  stopped_ = true;
  QMetaObject::invokeMethod(
      context_, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  // A callback still running on the loop thread may need this mutex, through context(), or the
  // GIL, so both are given up before the join.
  lock.unlock();
  py::gil_scoped_release unlocked;
  thread_.join();
}

void LoopThread::runOwnApplication() {
  static int argc = 1;
  static char name[] = "python-corvane";
  static char* argv[] = {name, nullptr};
  // The application sets the process's locale from the environment (LC_NUMERIC too, which
  // makes printf write 2,50 in a decimal-comma locale); the host program's stays.
  const std::string locale = std::setlocale(LC_ALL, nullptr);
  std::optional<QCoreApplication> app;
  if (leftBehind.load()) {
    // A forked child: GLib's default context still belongs to the parent's loop thread,
    // which did not come along, and Qt still takes that thread for its main one.
    // Only for this application's dispatcher: the child's own programs inherit no setting.
    const bool noGlib = qEnvironmentVariableIsSet("QT_NO_GLIB");
    const QByteArray wasNoGlib = qgetenv("QT_NO_GLIB");
    qputenv("QT_NO_GLIB", "1");
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& where, const QString& text) {
          if (!text.contains(QLatin1String("was not created in the main() thread")))
            previous(type, where, text);
        });
    app.emplace(argc, argv);
    qInstallMessageHandler(previous);
    if (noGlib)
      qputenv("QT_NO_GLIB", wasNoGlib);
    else
      qunsetenv("QT_NO_GLIB");
  } else {
    app.emplace(argc, argv);
  }
  std::setlocale(LC_ALL, locale.c_str());
  {
    std::lock_guard lock(mutex_);
    context_ = &*app;
  }
  ready_.notify_all();
  app->exec();
  {
    std::lock_guard lock(mutex_);
    context_ = nullptr;  // the application goes now: nobody may take it for the loop's
  }
  // Receivers left at exit go with the application.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace corvane::python
