#include "tests/support/qt_app.h"

#include <QApplication>

namespace corvane::testing {

QApplication& qtApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  static int argc = 1;
  static char name[] = "corvane_tests";
  static char* argv[] = {name, nullptr};
  // Lives until the process ends: Qt objects of the tests may outlive any scope here.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace corvane::testing
