// SPDX-License-Identifier: MIT
// corvane-radio: a small window on the Qt layer that tunes a channel, monitors its labels and
// follows the song's progress.
//
//   corvane-radio [--channel N] [--headless SECONDS] DEVICE
//
// DEVICE is a path (/dev/ttyUSB0, a simulator's link) or a port number. With --headless it
// runs without a window for that many seconds and prints what it would show, one
// "field: value" line per change, then ends with status 0.
#include <corvane/qt/receiver.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <map>

using corvane::Receiver;

// Mirrors a Receiver by pulling: each field pairs a label with a function that reads its current
// value, and a change signal of any kind makes refresh() read them all again. main constructs the
// widget before it opens the port, so the connections are in place when the first signal comes.
// The commands then go out in the order open, power up, tune, monitor. A headless run uses the
// same widget without showing it, and the label changes become the printed lines.
class Radio : public QWidget {
 public:
  Radio(Receiver& radio, bool print) : radio_(radio), print_(print) {
    auto* form = new QFormLayout(this);
    form->addRow("progress", progress_ = new QProgressBar(this));
    using Value = std::function<QString()>;
    // These functions are kept in shown_ and run long after the constructor has returned. They
    // refer to the Receiver itself, so it must outlive the widget; main ensures that by declaring
    // the receiver first.
    const std::pair<const char*, Value> fields[] = {
        {"channel",
         [&] { return radio.channel() < 0 ? QString() : QString::number(radio.channel()); }},
        {"name", [&] { return radio.channelName(); }},
        {"genre", [&] { return radio.genre(); }},
        {"artist", [&] { return radio.artist(); }},
        {"title", [&] { return radio.title(); }},
        {"elapsed",
         [&] {
           return radio.isSongTimeKnown() ? QString::number(radio.songElapsedSeconds()) : QString();
         }},
        {"left",
         [&] {
           return radio.isSongTimeKnown() ? QString::number(radio.songRemainingSeconds())
                                          : QString();
         }},
    };
    for (const auto& [field, value] : fields) {
      auto* label = new QLabel(this);
      // The progress bar's row was added first and has to stay last. With only that row present
      // the index is 0, which pushes the bar to row 1; the next field goes in at 1, and so on,
      // keeping the fields in table order.
      form->insertRow(form->rowCount() - 1, field, label);
      shown_.push_back({field, label, value});
    }
    // The braced list compiles only while all the signals have the same member function type.
    for (auto signal : {&Receiver::channelChanged, &Receiver::channelNameChanged,
                        &Receiver::genreChanged, &Receiver::artistChanged, &Receiver::titleChanged,
                        &Receiver::songTimeChanged, &Receiver::songProgressChanged})
      connect(&radio, signal, this, &Radio::refresh);
    // Passing this as the context object ends the connection when the widget is destroyed.
    connect(&radio, &Receiver::errorOccurred, this, [](const corvane::Error& e) {
      std::fprintf(stderr, "error %s\n", qPrintable(e.toString()));
    });
  }

 private:
  struct Shown {
    const char* field;
    QLabel* label;
    std::function<QString()> value;
  };
  void refresh() {
    for (const Shown& s : shown_) {
      const QString now = s.value();
      // The label doubles as the record of the last value, so a signal that changes nothing here
      // prints nothing. A field that becomes empty clears its label but prints no line.
      if (now == s.label->text()) continue;
      s.label->setText(now);
      if (print_ && !now.isEmpty()) std::printf("%s: %s\n", s.field, qPrintable(now));
    }
    // Output to a pipe or file is normally held back in blocks; flushing lets a reader see each
    // change as it happens.
    std::fflush(stdout);
    progress_->setValue(static_cast<int>(radio_.songProgressPercent()));
  }

  Receiver& radio_;
  bool print_;
  QProgressBar* progress_;
  std::vector<Shown> shown_;
};

int main(int argc, char** argv) {
  bool headless = false;
  // The raw arguments are scanned because QApplication picks its platform plugin while it is
  // constructed, before the parser can run.
  for (int i = 1; i < argc; ++i) headless = headless || std::string_view(argv[i]) == "--headless";
  // A platform already chosen in the environment is kept.
  if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  QCommandLineParser parser;
  parser.setApplicationDescription("Tunes a channel and shows its labels and song progress.");
  parser.addHelpOption();
  const QCommandLineOption channel("channel", "Channel to tune (default 8).", "N", "8");
  const QCommandLineOption seconds("headless", "Run without a window; print, end after SECONDS.",
                                   "SECONDS");
  parser.addOptions({channel, seconds});
  parser.addPositionalArgument("DEVICE", "Device path, or a serial port number.");
  parser.process(app);
  // showHelp ends the process with this status, so front() below always has an element.
  if (parser.positionalArguments().size() != 1) parser.showHelp(2);

  Receiver receiver;
  receiver.setDevice(parser.positionalArguments().front());
  Radio radio(receiver, headless);
  radio.setWindowTitle("Corvane radio");
  const int n = parser.value(channel).toInt();
  receiver.open();
  receiver.powerUp();
  receiver.tune(n);
  receiver.monitor(n);
  // Seconds may have a fraction: 2.5 becomes 2500 ms, after which quit() ends the loop with status
  // 0.
  if (headless)
    QTimer::singleShot(static_cast<int>(parser.value(seconds).toDouble() * 1000), &app,
                       &QCoreApplication::quit);
  else
    radio.show();
  return app.exec();
}
