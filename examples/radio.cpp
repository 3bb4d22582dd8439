// SPDX-License-Identifier: MIT
// corvane-radio: a small host that creates XMControl by its ProgID, tunes a channel, monitors
// its labels and follows the song's progress.
//
//   corvane-radio [--channel N] [--headless SECONDS] PORT
//
// With --headless it runs without a window for that many seconds and prints what it would
// show, one "field: value" line per change, then ends with status 0.
#include <QApplication>
#include <QCommandLineParser>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <map>

#include "automation/conversions.h"
#include "automation/events.h"
#include "automation/failure.h"
#include "control/xmcontrol.h"
#include "host/control_site.h"

using namespace corvane;

namespace {

// Labels come space-padded from the receiver.
std::string trimmed(const Variant& v) {
  std::string text;
  try {
    text = textOf(v);
  } catch (const Failure&) {
    return "";
  }
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

class Radio : public QWidget, private EventSink {
 public:
  Radio(host::ControlSite* site, int16_t channel, bool print)
      : site_(site), channel_(channel), print_(print) {
    auto* form = new QFormLayout(this);
    form->addRow(site_);
    for (const char* field : {"channel", "name", "genre", "artist", "title", "elapsed", "left"})
      form->addRow(field, labels_[field] = new QLabel(this));
    form->addRow("progress", progress_ = new QProgressBar(this));
    site_->setEventSink(this);
    connect(&ticker_, &QTimer::timeout, this,
            [this] { call(dispid::GetProgressInformation, {0}); });
  }

  ~Radio() override { site_->setEventSink(nullptr); }

  void start(int16_t port) {
    call(dispid::InitializeXM, {port});
    call(dispid::PowerUpXM, {});
  }
  void stop() { call(dispid::CloseXM, {}); }

 private:
  void call(int32_t id, std::vector<Variant> args) {
    try {
      const MemberInfo* member = findMember(site_->component().members(), id, MemberKind::Method);
      if (!member) return;
      // Omitted optional arguments take their defaults.
      std::vector<Variant*> refs;
      for (Variant& a : args) refs.push_back(&a);
      refs.resize(member->params.size(), nullptr);
      invoke(site_->component(), id, MemberKind::Method, refs);
    } catch (const Failure& f) {
      std::fprintf(stderr, "error %d: %s\n", f.number(), f.description().c_str());
    }
  }
  // Later, outside the event: the control is free again when its event handler returns.
  void later(int32_t id, std::vector<Variant> args) {
    QTimer::singleShot(0, this, [this, id, args] { call(id, args); });
  }

  void display(const char* field, const std::string& value) {
    QLabel* label = labels_[field];
    if (label->text() == QString::fromLatin1(value.c_str())) return;
    label->setText(QString::fromLatin1(value.c_str()));
    if (print_) std::printf("%s: %s\n", field, value.c_str());
    std::fflush(stdout);
  }

  void onEvent(int32_t id, std::span<Variant* const> p) override {
    switch (id) {
      case eventid::respPoweredOn:
        later(dispid::ChangeChannelXM, {channel_});
        break;
      case eventid::respChannelChanged:
        display("channel", trimmed(*p[0]));
        later(dispid::MonitorLabelChangeXM, {channel_});
        break;
      case eventid::respMonitorChannelName:
        display("name", trimmed(*p[1]));
        break;
      case eventid::respMonitorChannelGenre:
        display("genre", trimmed(*p[1]));
        break;
      case eventid::respMonitorArtistTitle:
        display("artist", trimmed(*p[1]));
        display("title", trimmed(*p[2]));
        break;
      case eventid::respMonitorSongTime:
        // Progress can be worked out once the receiver has told the song's time.
        if (!ticker_.isActive()) {
          ticker_.start(1000);
          later(dispid::GetProgressInformation, {0});
        }
        break;
      case eventid::ProgressInformation: {
        display("elapsed", trimmed(*p[3]));
        display("left", trimmed(*p[1]));
        const auto percent = parseNumber(trimmed(*p[2]));
        if (percent) progress_->setValue(static_cast<int>(*percent));
        break;
      }
      case eventid::ControlError:
        std::fprintf(stderr, "error %s: %s (%s)\n", trimmed(*p[0]).c_str(), trimmed(*p[1]).c_str(),
                     trimmed(*p[2]).c_str());
        break;
    }
  }

  host::ControlSite* site_;
  int16_t channel_;
  bool print_;
  std::map<std::string, QLabel*> labels_;
  QProgressBar* progress_ = nullptr;
  QTimer ticker_;
};

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  for (int i = 1; i < argc; ++i) headless = headless || std::string_view(argv[i]) == "--headless";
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
  parser.addPositionalArgument("PORT", "Serial port number: CORVANE_COM<N>, else /dev/ttyS<N-1>.");
  parser.process(app);
  if (parser.positionalArguments().size() != 1) parser.showHelp(2);

  // No splash screen: this host shows its own window, or none.
  PropertyBag stored;
  stored.write("ShowSplashOnInit", Variant(false), Variant());
  host::ControlSite* site = nullptr;
  try {
    site =
        host::ControlSite::create("Corvane.XMControl", stored, host::ComponentRegistry::standard());
  } catch (const Failure& f) {
    std::fprintf(stderr, "corvane-radio: %s\n", f.description().c_str());
    return 1;
  }
  Radio radio(site, static_cast<int16_t>(parser.value(channel).toInt()), headless);
  radio.setWindowTitle("Corvane radio");
  radio.start(static_cast<int16_t>(parser.positionalArguments().front().toInt()));
  if (headless)
    QTimer::singleShot(static_cast<int>(parser.value(seconds).toDouble() * 1000), &app, [&] {
      radio.stop();
      app.quit();
    });
  else
    radio.show();
  return app.exec();
}
