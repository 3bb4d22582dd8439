#include "tests/support/qt_app.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>

namespace corvane::testing {

void ensureQtApp() {
  if (QCoreApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "corvane_tests";
  static char* argv[] = {name, nullptr};
  // Lives as long as the process: Qt objects of static tests may outlive any scope.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

void spinFor(std::chrono::milliseconds duration) {
  ensureQtApp();
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  ensureQtApp();
  QCoreApplication::processEvents();
  if (done()) return true;
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
  tick.start(1);
  loop.exec();
  return done();
}

}  // namespace corvane::testing
