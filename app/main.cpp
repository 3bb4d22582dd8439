// SPDX-License-Identifier: MIT
// corvane-radio: a desktop radio for a satellite receiver on a serial port.
//
//   corvane-radio [--power-on] [--channel N] [--quit-after SECONDS [--screenshot FILE]]
//                 [--token-file FILE] [--tls-ca FILE] [DEVICE]
//   corvane-radio --headless SECONDS [--channel N] [--token-file FILE] [--tls-ca FILE] DEVICE
// A second start (not headless) hands DEVICE and --channel to the radio running, and ends.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QScreen>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <functional>

#include "app/headless.h"
#include "app/radio_window.h"
#include "app/single_instance.h"
#include "common/options.h"
#include "qt/receiver.h"

namespace {

// Starts the radio from the command line, either with a window or headless. The arguments are
// scanned for --headless before QApplication exists, then parsed in full once it does. Headless
// mode builds a HeadlessRadio, starts it and quits on a timer; otherwise a RadioWindow is shown,
// connected to the given or remembered device and, if wanted, powered on. Both ways end in the
// event loop. Bad values go through fail(), whose 2 becomes the exit status.
int fail(const QString& message) {
  std::fprintf(stderr, "corvane-radio: %s\n", message.toUtf8().constData());
  return 2;
}

// Fusion with a dark palette, as dark desktop themes have it.
void useDarkPalette() {
  QApplication::setStyle(QStringLiteral("Fusion"));
  QPalette p;
  const QColor window(0x2b, 0x2b, 0x2e), base(0x1e, 0x1e, 0x20), text(0xe8, 0xe8, 0xe8);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
  p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x38));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(0x78, 0xae, 0xed));
  // The calls above set a colour for all groups at once, so the greyed text has to come after them
  // or it would be overwritten.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
  QApplication::setPalette(p);
}

// A signal's handler may only write: the byte wakes the loop, which ends the program as a
// Quit would.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void quitOnSignals(QObject* owner, const std::function<void()>& quit) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [quit] {
    char byte = 0;
    [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
    quit();
  });
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Without a window there is nothing to show, so no display is needed either.
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    headless = headless || arg == "--headless" || arg.starts_with("--headless=");
  }
  if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("corvane-radio"));
  QApplication::setApplicationDisplayName(QStringLiteral("Corvane Radio"));
  QApplication::setOrganizationName(QStringLiteral("Corvane"));
  QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
  // The installed desktop entry's id, by which desktops find the radio's name and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("example.corvane.Radio"));
  // The desktop's language: the radio's own texts, built in, and Qt's where they are installed.
  QTranslator own, qt;
  if (own.load(QLocale(), QStringLiteral("corvane-radio"), QStringLiteral("_"),
               QStringLiteral(":/i18n")))
    QCoreApplication::installTranslator(&own);
  if (qt.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
              QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qt);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("A radio for a satellite receiver on a serial port."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption headlessOption(
      QStringLiteral("headless"),
      QStringLiteral("Run without a window; print what it shows, end after SECONDS."),
      QStringLiteral("SECONDS"));
  const QCommandLineOption channelOption(QStringLiteral("channel"),
                                         QStringLiteral("Tune channel N once powered on."),
                                         QStringLiteral("N"));
  const QCommandLineOption powerOption(QStringLiteral("power-on"),
                                       QStringLiteral("Power the receiver on at start."));
  const QCommandLineOption quitOption(QStringLiteral("quit-after"),
                                      QStringLiteral("Close the window after SECONDS."),
                                      QStringLiteral("SECONDS"));
  const QCommandLineOption shotOption(
      QStringLiteral("screenshot"),
      QStringLiteral("With --quit-after: save a picture of the window to FILE first."),
      QStringLiteral("FILE"));
  const QCommandLineOption darkOption(
      QStringLiteral("dark"),
      QStringLiteral("Use a dark palette, for desktops whose theme Qt does not follow."));
  const QCommandLineOption tokenOption(
      QStringLiteral("token-file"),
      QStringLiteral("The token of a corvane-remote that asks for one (default: "
                     "$CORVANE_TOKEN_FILE)."),
      QStringLiteral("FILE"));
  const QCommandLineOption caOption(
      QStringLiteral("tls-ca"),
      QStringLiteral("For wss://: trust the authorities in FILE besides the system's."),
      QStringLiteral("FILE"));
  parser.addOptions({headlessOption, channelOption, powerOption, quitOption, shotOption, darkOption,
                     tokenOption, caOption});
  parser.addPositionalArgument(
      QStringLiteral("DEVICE"),
      QStringLiteral("The receiver: a serial device (a path, or a port number), or one a "
                     "corvane-remote shares: unix:PATH, ws://HOST[:PORT], wss://HOST[:PORT]; "
                     "default: the one chosen last."));
  parser.process(app);

  if (parser.positionalArguments().size() > 1) return fail(QStringLiteral("one DEVICE at most"));
  const QString device = parser.positionalArguments().value(0);
  int channel = -1;
  if (parser.isSet(channelOption)) {
    bool ok = false;
    channel = parser.value(channelOption).toInt(&ok);
    if (!ok || channel < 0 || channel > 255)
      return fail(QStringLiteral("--channel needs a number from 0 to 255"));
  }
  // Checked now, in words; the Receiver reads both again at each connection.
  const QString tokenFile = parser.value(tokenOption), caFile = parser.value(caOption);
  if (parser.isSet(tokenOption)) {
    QString why;
    if (!corvane::common::readSecretFile(tokenFile, 4096, &why))
      return fail(QStringLiteral("--token-file: ") + why);
  }
  if (parser.isSet(caOption)) {
    if (const QString problem = corvane::common::authorityFileProblem(caFile); !problem.isEmpty())
      return fail(QStringLiteral("--tls-ca ") + problem);
  }
  const auto seconds = [&](const QCommandLineOption& option, double& out) {
    bool ok = false;
    out = parser.value(option).toDouble(&ok);
    return ok && out > 0 && out < 1e6;
  };

  if (parser.isSet(headlessOption)) {
    double run = 0;
    if (!seconds(headlessOption, run))
      return fail(QStringLiteral("--headless needs a number of seconds greater than 0"));
    QString chosen = device;
    if (chosen.isEmpty())
      chosen = QSettings(QStringLiteral("Corvane"), QStringLiteral("corvane-radio"))
                   .value(QStringLiteral("device"))
                   .toString();
    if (chosen.isEmpty()) return fail(QStringLiteral("--headless needs a DEVICE"));
    corvane::radio::HeadlessRadio radio(chosen, channel);
    radio.setRemoteFiles(tokenFile, caFile);
    QObject::connect(&radio, &corvane::radio::HeadlessRadio::failed, &app,
                     [] { QCoreApplication::exit(1); });
    QTimer::singleShot(static_cast<int>(run * 1000), &app, &QCoreApplication::quit);
    quitOnSignals(&app, [] { QCoreApplication::exit(0); });
    radio.start();
    return app.exec();
  }

  // A radio already running takes the device and channel given, and shows itself.
  corvane::radio::SingleInstance instance;
  if (instance.claim() == corvane::radio::SingleInstance::Claim::HeldByAnother) {
    QString why;
    // A path relative to here means nothing to a radio started elsewhere; a port number, or a
    // name that is no file here, stays as given.
    const QString given = QFileInfo(device).isRelative() && QFileInfo::exists(device)
                              ? QFileInfo(device).absoluteFilePath()
                              : device;
    if (corvane::radio::SingleInstance::handOver(given, channel, &why)) return 0;
    return fail(QStringLiteral("another Corvane Radio runs but does not answer (%1)").arg(why));
  }
  if (parser.isSet(darkOption)) useDarkPalette();
  corvane::radio::RadioWindow window;
  window.setRemoteFiles(tokenFile, caFile);
  QObject::connect(&instance, &corvane::radio::SingleInstance::raiseRequested, &window, [&window] {
    window.showNormal();
    window.raise();
    window.activateWindow();
  });
  QObject::connect(&instance, &corvane::radio::SingleInstance::deviceGiven, &window,
                   &corvane::radio::RadioWindow::connectTo);
  QObject::connect(&instance, &corvane::radio::SingleInstance::channelGiven, &window,
                   &corvane::radio::RadioWindow::playAtPowerUp);
  quitOnSignals(&window, [&window] { window.quit(); });
  if (channel >= 0) window.playAtPowerUp(channel);
  window.show();
  // The receiver chosen last is the one on the desk: connect to it at once.
  const QString chosen = device.isEmpty() ? window.rememberedDevice() : device;
  if (!chosen.isEmpty()) window.connectTo(chosen);
  // A radio left playing plays again when it is started with the same receiver.
  if (parser.isSet(powerOption) ||
      (device.isEmpty() && !chosen.isEmpty() && window.wasPoweredAtExit()))
    window.powerOn();
  if (parser.isSet(quitOption)) {
    double run = 0;
    if (!seconds(quitOption, run))
      return fail(QStringLiteral("--quit-after needs a number of seconds greater than 0"));
    const QString shot = parser.value(shotOption);
    QTimer::singleShot(static_cast<int>(run * 1000), &window, [&window, shot] {
      if (!shot.isEmpty() && !window.grab().save(shot))
        std::fprintf(stderr, "corvane-radio: cannot save %s\n", shot.toUtf8().constData());
      window.close();
    });
  }
  return app.exec();
}
