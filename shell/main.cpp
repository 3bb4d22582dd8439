// SPDX-License-Identifier: MIT
// corvane-shell: a headless host. Creates "Corvane.XMControl" by ProgID with its splash off,
// reads statements from standard input or a script, calls the control late-bound and prints
// every event and every call's outcome as one JSON object per line.

#include <QAbstractEventDispatcher>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSerialPortInfo>
#include <QTimer>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "automation/failure.h"
#include "common/options.h"
#include "host/loader.h"
#include "host/registry.h"
#include "protocol/messages.h"
#include "shell/ports.h"
#include "shell/remote_client.h"
#include "shell/session.h"
#include "shell/waiting_loop.h"
#include "time/clock.h"

namespace {

namespace protocol = corvane::protocol;
using corvane::shell::Json;

// A text of Qt's as the byte string the shell prints: its characters up to U+00FF as the bytes
// of the same value (others as '?'), so that the one conversion to JSON shows them unchanged.
std::string shownText(const QString& text) {
  return text.toLatin1().toStdString();
}

// Lines come from a reader thread so that the event loop, and with it the serial port, keeps
// running while a person types. Statements run on the main thread outside any event handler,
// so that the loops that wait and sleep run nothing but fresh turns of the event loop.
class LineFeed {
 public:
  explicit LineFeed(corvane::shell::WaitingLoop& loop) : loop_(loop) {}

  void start(std::istream& in) {
    std::thread([this, &in] {
      std::string line;
      while (std::getline(in, line)) push(std::move(line), false);
      push({}, true);
    }).detach();
  }

  // The next line, or nothing at the end of the input.
  std::optional<std::string> next() {
    loop_.run(INT32_MAX, [this] {
      std::lock_guard lock(mutex_);
      return !lines_.empty() || ended_;
    });
    std::lock_guard lock(mutex_);
    if (lines_.empty()) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
  }

 private:
  void push(std::string line, bool end) {
    {
      std::lock_guard lock(mutex_);
      if (end)
        ended_ = true;
      else
        lines_.push_back(std::move(line));
    }
    QMetaObject::invokeMethod(&context_, [this] { loop_.wake(); });
  }

  corvane::shell::WaitingLoop& loop_;
  QObject context_;
  std::mutex mutex_;
  std::deque<std::string> lines_;
  bool ended_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("corvane-shell");
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Drives a receiver through Corvane.XMControl without a window: one statement per line "
      "in, one JSON object per event and per call out.");
  parser.addHelpOption();
  QCommandLineOption script("script", "Read statements from FILE instead of standard input.",
                            "FILE");
  QCommandLineOption port("port", "Call InitializeXM N before the first statement.", "N");
  QCommandLineOption clock("clock", "Fix the control's clock at HH:MM:SS for the session.",
                           "HH:MM:SS");
  QCommandLineOption listPorts("list-ports",
                               "List the serial devices with their /dev/serial/by-id names and "
                               "the port numbers that open them, one JSON object each, and end.");
  QCommandLineOption device("device",
                            "Run the statements on the receiver of a corvane-remote: its local "
                            "socket unix:PATH, or ws://HOST[:PORT] or wss://HOST[:PORT].",
                            "ADDRESS");
  QCommandLineOption tokenFile(
      "token-file", "The remote's token, for --device (default: $CORVANE_TOKEN_FILE).", "FILE");
  QCommandLineOption tlsCa(
      "tls-ca", "For a wss:// --device: trust the authorities in FILE besides the system's.",
      "FILE");
  parser.addOptions({script, port, clock, listPorts, device, tokenFile, tlsCa});

  auto fail = [](const std::string& what) {
    std::cout << protocol::line(protocol::LineError{0, protocol::code::kUsage, what, {}})
              << std::endl;
    return 2;
  };
  // Parsed here rather than by process(), which ends with status 1: that status says the
  // control could not be created, and a mistyped option is a bad option like any other.
  if (!parser.parse(QCoreApplication::arguments())) return fail(shownText(parser.errorText()));
  if (parser.isSet("help")) parser.showHelp(0);
  if (!parser.positionalArguments().isEmpty())
    return fail("unexpected argument " + shownText(parser.positionalArguments().first()));
  if (parser.isSet(listPorts)) {
    std::vector<corvane::shell::KnownDevice> known;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
      QString what = info.description();
      if (!info.manufacturer().isEmpty() && !what.contains(info.manufacturer()))
        what += (what.isEmpty() ? "" : ", ") + info.manufacturer();
      known.push_back({QFile::encodeName(info.systemLocation()).toStdString(), shownText(what)});
    }
    for (const auto& d : corvane::shell::listSerialDevices(known, "/dev/serial/by-id")) {
      Json j;
      j["device"] = protocol::jsonText(d.device);
      j["byId"] = Json::array();
      for (const std::string& name : d.byId) j["byId"].push_back(protocol::jsonText(name));
      j["ports"] = d.ports;
      j["description"] = protocol::jsonText(d.description);
      std::cout << j.dump() << std::endl;
    }
    return 0;
  }
  if (parser.isSet(clock)) {
    std::string text = shownText(parser.value(clock));
    if (!std::regex_match(text, std::regex(R"(\d{2}:\d{2}:\d{2})")))
      return fail("--clock wants HH:MM:SS, not " + text);
    setenv(corvane::kClockVariable, text.c_str(), 1);
  }
  std::ifstream file;
  if (parser.isSet(script)) {
    const std::string name = QFile::encodeName(parser.value(script)).toStdString();
    file.open(name);
    if (!file) return fail("cannot read " + shownText(parser.value(script)));
  }

  if (parser.isSet(device)) {
    // The remote's control runs in the remote's process, on the port and clock it opened.
    if (parser.isSet(port))
      return fail(
          "--port opens a serial port of this computer; with --device the remote's "
          "receiver is open already");
    if (parser.isSet(clock))
      return fail("--clock is the control's; with --device it is the remote's");
    corvane::shell::RemoteTarget target{parser.value(device), parser.value(tokenFile),
                                        parser.value(tlsCa)};
    if (const QString problem = corvane::shell::remoteAddressProblem(target.device);
        !problem.isEmpty())
      return fail(shownText(problem));
    if (!parser.isSet(tokenFile)) target.tokenFile = qEnvironmentVariable("CORVANE_TOKEN_FILE");
    QString why;
    if (parser.isSet(tokenFile) && !corvane::common::readSecretFile(target.tokenFile, 4096, &why))
      return fail("--token-file: " + shownText(why));
    if (parser.isSet(tlsCa)) {
      if (!target.device.trimmed().startsWith("wss://", Qt::CaseInsensitive))
        return fail("--tls-ca is for a wss:// --device");
      if (const QString problem = corvane::common::authorityFileProblem(target.caFile);
          !problem.isEmpty())
        return fail("--tls-ca " + shownText(problem));
    }
    const int status = corvane::shell::runOnRemote(
        target, parser.isSet(script) ? static_cast<std::istream&>(file) : std::cin, std::cout);
    std::cout.flush();
    std::_Exit(status);
  }
  if (parser.isSet(tokenFile) || parser.isSet(tlsCa))
    return fail("--token-file and --tls-ca are for a remote's receiver, with --device");

  std::unique_ptr<corvane::Component> control;
  try {
    control = corvane::host::createComponent("Corvane.XMControl",
                                             corvane::host::ComponentRegistry::standard());
  } catch (const corvane::Failure& f) {
    protocol::CallOutcome failed;
    failed.error = protocol::CallError{f.number(), f.description()};
    std::cout << protocol::line(failed) << std::endl;
    return 1;
  }
  corvane::PropertyBag stored;
  stored.write("showsplashoninit", corvane::Variant(false), corvane::Variant(true));
  control->ReadProperties(stored);

  corvane::shell::WaitingLoop loop;
  corvane::shell::WakingSink waker(loop);
  const int status = 0;
  {
    corvane::shell::Session session(
        *control, std::cout,
        [&](int64_t ms, const std::function<bool()>& done) { return loop.run(ms, done); });
    control->advise(&waker);
    if (parser.isSet(port)) {
      bool ok = false;
      int n = parser.value(port).toInt(&ok);
      if (!ok) return fail("--port wants a number, not " + shownText(parser.value(port)));
      session.call("InitializeXM", {corvane::Variant(static_cast<int32_t>(n))});
    }
    LineFeed feed(loop);
    feed.start(parser.isSet(script) ? static_cast<std::istream&>(file) : std::cin);
    int64_t lineNumber = 0;
    while (auto line = feed.next())
      if (!session.runLine(++lineNumber, *line)) break;
    // Closing the port first, as a host leaving its form does.
    session.call("CloseXM", {});
    control->unadvise(&waker);
  }
  control->Terminate();
  std::cout.flush();
  // The reader thread may still be blocked on standard input: end without waiting for it.
  std::_Exit(status);
}
