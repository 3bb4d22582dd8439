// SPDX-License-Identifier: MIT
// corvane-qml FILE DEVICE [SECONDS]: runs a QML file whose root is a Receiver on DEVICE, for
// SECONDS (default: until ended). The module Corvane is found along QML_IMPORT_PATH, or in
// the installation's qt6/qml folder beside this program.
#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTimer>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: corvane-qml FILE DEVICE [SECONDS]\n");
    return 2;
  }
  QQmlEngine engine;
  engine.addImportPath(QDir(app.applicationDirPath()).filePath("../lib/qt6/qml"));
  QQmlComponent component(&engine, QUrl::fromLocalFile(args[1]));
  std::unique_ptr<QObject> root;
  if (component.isReady()) root.reset(component.createWithInitialProperties({{"device", args[2]}}));
  if (!root) {
    std::fprintf(stderr, "corvane-qml: %s\n", qPrintable(component.errorString()));
    return 1;
  }
  if (args.size() > 3)
    QTimer::singleShot(static_cast<int>(args[3].toDouble() * 1000), &app, &QCoreApplication::quit);
  return app.exec();
}
