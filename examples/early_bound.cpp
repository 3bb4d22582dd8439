// SPDX-License-Identifier: MIT
// corvane-early-bound: the smallest early-bound host. Links XMControl, opens a port, powers
// the receiver up and prints the radio's ID, then ends.
//
//   corvane-early-bound PORT
#include <corvane/automation/conversions.h>
#include <corvane/control/xmcontrol.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

using namespace corvane;

// Events arrive by id, with their parameters by reference.
class Host : public EventSink {
 public:
  explicit Host(XMControl& radio) : radio_(radio) {}
  void onEvent(int32_t id, VariantRefs p) override {
    if (id == eventid::respPoweredOn) radio_.GetRadioIDXM();
    if (id == eventid::respRadioID) {
      std::printf("radio id: %s\n", textOf(*p[0]).c_str());
      QCoreApplication::quit();
    }
    if (id == eventid::ControlError)
      std::fprintf(stderr, "error %s: %s (%s)\n", textOf(*p[0]).c_str(), textOf(*p[1]).c_str(),
                   textOf(*p[2]).c_str());
  }

 private:
  XMControl& radio_;
};

int main(int argc, char** argv) {
  // Only an event loop is needed: it carries the port's notifications.
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvane-early-bound PORT\n");
    return 2;
  }
  XMControl radio;
  radio.InitProperties();
  int16_t noSplash = 0;  // the splash screen needs a window system
  radio.ShowSplash(noSplash);
  Host host(radio);
  radio.advise(&host);

  int16_t port = static_cast<int16_t>(std::atoi(argv[1]));
  radio.InitializeXM(port);
  int16_t channelLabel = 16, categoryLabel = 16, artistTitle = 16, radioType = 1, magic = -1;
  radio.PowerUpXM(channelLabel, categoryLabel, artistTitle, radioType, magic);
  QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(1); });  // no receiver answered
  const int status = app.exec();
  radio.CloseXM();
  radio.unadvise(&host);
  return status;
}
