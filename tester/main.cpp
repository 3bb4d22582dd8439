// SPDX-License-Identifier: MIT
// Bandcheck: walks a freshly attached receiver through its start-up handshake.
//
//   bandcheck [--port N] [--auto-init] [--no-wait]
//
//   --port N     preset the port number (default 2)
//   --auto-init  press "Init" as soon as the window is shown
//   --no-wait    do not wait for the final message box (also BANDCHECK_NO_MODAL=1), for
//                scripted runs: the log and the box's text are printed instead, and the
//                program still ends with status 0 after the handshake
#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "automation/failure.h"
#include "tester/form1.h"

namespace {

struct Options {
  QCommandLineOption port{"port", "Preset the port number (default 2).", "N"};
  QCommandLineOption autoInit{"auto-init", "Press Init at start."};
  QCommandLineOption noWait{"no-wait", "Do not wait for the final message box."};
};

Options describe(QCoreApplication& app, QCommandLineParser& parser) {
  QCoreApplication::setApplicationName(QString::fromLatin1(corvane::bandcheck::kProgramTitle));
  QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
  parser.setApplicationDescription(
      "Walks a freshly attached receiver through its handshake.\n"
      "Port N is the device in CORVANE_COM<N>, else /dev/ttyS<N-1>.");
  parser.addHelpOption();
  parser.addVersionOption();
  Options o;
  parser.addOptions({o.port, o.autoInit, o.noWait});
  parser.process(app);
  return o;
}

void describe(QCoreApplication& app) {
  QCommandLineParser parser;
  describe(app, parser);
}

}  // namespace

int main(int argc, char** argv) {
  using corvane::bandcheck::Form1;
  // Help and version need no display: answer them before a window system is connected.
  bool textOnly = false;
  for (int i = 1; i < argc; ++i)
    for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
      if (std::strcmp(argv[i], option) == 0) textOnly = true;
  if (textOnly) {
    QCoreApplication text(argc, argv);
    describe(text);
    return 0;  // not reached: the parser answers and ends the program
  }
  QApplication app(argc, argv);

  QCommandLineParser parser;
  const Options o = describe(app, parser);

  Form1::Hooks hooks;
  std::unique_ptr<Form1> form;
  const char* noModal = std::getenv("BANDCHECK_NO_MODAL");
  if (parser.isSet(o.noWait) || (noModal && std::string(noModal) == "1"))
    // Nobody reads the window of a scripted run: what it would have shown goes to the output.
    hooks.messageBox = [&form](const QString&, const QString& text) {
      std::string log = form->Text1->toPlainText().toStdString();
      std::cout << log << (log.empty() || log.back() == '\n' ? "" : "\n") << text.toStdString()
                << std::endl;
    };

  try {
    form = std::make_unique<Form1>(corvane::host::ComponentRegistry::standard(), hooks);
  } catch (const corvane::Failure& f) {
    std::cerr << "bandcheck: " << f.description() << std::endl;
    return 1;
  }
  if (parser.isSet(o.port)) form->commPort->setText(parser.value(o.port));
  form->show();
  if (parser.isSet(o.autoInit)) QTimer::singleShot(0, form->Command1, &QPushButton::click);
  return app.exec();
}
