// Bandcheck: walks a freshly attached receiver through its start-up handshake.
//
//   bandcheck [--port N] [--auto-init] [--no-wait]
//
//   --port N     preset the port number (default 2)
//   --auto-init  press "Init" as soon as the window is shown
//   --no-wait    do not wait for the final message box (also BANDCHECK_NO_MODAL=1), for
//                scripted runs; the program still ends with status 0 after the handshake
#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <iostream>

#include "automation/failure.h"
#include "tester/form1.h"

int main(int argc, char** argv) {
  using corvane::bandcheck::Form1;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(corvane::bandcheck::kProgramTitle));

  QCommandLineParser parser;
  parser.setApplicationDescription("Walks a freshly attached receiver through its handshake.");
  parser.addHelpOption();
  const QCommandLineOption port("port", "Preset the port number.", "N");
  const QCommandLineOption autoInit("auto-init", "Press Init at start.");
  const QCommandLineOption noWait("no-wait", "Do not wait for the final message box.");
  parser.addOptions({port, autoInit, noWait});
  parser.process(app);

  Form1::Hooks hooks;
  const char* noModal = std::getenv("BANDCHECK_NO_MODAL");
  if (parser.isSet(noWait) || (noModal && std::string(noModal) == "1"))
    hooks.messageBox = [](const QString&, const QString&) {};

  std::unique_ptr<Form1> form;
  try {
    form = std::make_unique<Form1>(corvane::host::ComponentRegistry::standard(), hooks);
  } catch (const corvane::Failure& f) {
    std::cerr << "bandcheck: " << f.description() << std::endl;
    return 1;
  }
  if (parser.isSet(port)) form->commPort->setText(parser.value(port));
  form->show();
  if (parser.isSet(autoInit)) QTimer::singleShot(0, form->Command1, &QPushButton::click);
  return app.exec();
}
