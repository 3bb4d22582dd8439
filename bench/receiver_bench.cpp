// SPDX-License-Identifier: MIT
// Events per second from a pseudo-terminal to the host, two ways, in one run and on the same
// stream: through the control's own event sink on the control's thread, and through
// corvane::Receiver to slots on the application's thread. The stream is the simulator's reply
// mix, fed at the pace the reader takes it; a radio-ID reply with a marker ends each run.
//
//   bench_receiver [ROUNDS] [REPEATS]   (defaults 8 and 5)
//
// Prints one line per run and the median of each path.

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "automation/dispatch.h"
#include "automation/events.h"
#include "automation/property_bag.h"
#include "control/xmcontrol.h"
#include "frame.h"
#include "host/loader.h"
#include "host/registry.h"
#include "qt/receiver.h"
#include "tests/support/receiver_traffic.h"

using namespace corvane;

namespace {

const std::string kMarker = "ENDMARK1";

std::string stream(int rounds) {
  std::string bytes;
  const auto replies = testing::receiverReplies();
  for (int r = 0; r < rounds; ++r)
    for (const auto& payload : replies) bytes += sim::encodeFrame(payload);
  bytes += sim::encodeFrame(std::string("\xB1\x00\x00\x08", 4) + kMarker);
  return bytes;
}

// A pseudo-terminal whose far end is fed from a thread of its own. The serial component takes
// whatever the line holds into a buffer of 1024 bytes and overflows when bytes come faster
// than the control handles them, which no 9600 baud line does: the feeder keeps at most 512
// bytes ahead of what the control has taken, as its thread counts them.
class Feeder {
 public:
  Feeder() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master_);
    ::unlockpt(master_);
    path_ = ::ptsname(master_);
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
  }
  ~Feeder() {
    if (writer_.joinable()) writer_.join();
    ::close(slave_);
    ::close(master_);
  }
  const std::string& path() const { return path_; }

  void feed(std::string bytes, const std::atomic<long>& taken) {
    if (writer_.joinable()) writer_.join();
    writer_ = std::thread([this, bytes = std::move(bytes), &taken] {
      constexpr size_t kChunk = 128;
      constexpr long kAhead = 512;
      const long before = taken.load();
      for (size_t at = 0; at < bytes.size();) {
        if (long(at) - (taken.load() - before) > kAhead) {
          ::usleep(50);
          continue;
        }
        const size_t n = std::min(kChunk, bytes.size() - at);
        const ssize_t done = ::write(master_, bytes.data() + at, n);
        if (done > 0) at += size_t(done);
      }
    });
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string path_;
  std::thread writer_;
};

struct Run {
  double seconds = 0;
  long events = 0;
};

// Counts on the control's thread the bytes it has taken, for the feeder.
class ByteCounter : public EventSink {
 public:
  void onEvent(int32_t id, VariantRefs) override {
    if (id == eventid::respSingle) taken.fetch_add(1, std::memory_order_relaxed);
  }
  std::atomic<long> taken{0};
};

// The control's own sink, called on the control's thread.
class CountingSink : public ByteCounter {
 public:
  void onEvent(int32_t id, VariantRefs p) override {
    ByteCounter::onEvent(id, p);
    ++events;
    if (id == eventid::respRadioID && p[0]->type() == VarType::Str && p[0]->str() == kMarker)
      done = true;
  }
  std::atomic<long> events{0};
  std::atomic<bool> done{false};
};

Run throughSink(Feeder& feeder, const std::string& bytes) {
  QThread thread;
  thread.start();
  QObject context;
  context.moveToThread(&thread);
  CountingSink sink;
  std::unique_ptr<Component> control;
  auto onThread = [&](auto job) {
    QMetaObject::invokeMethod(&context, job, Qt::BlockingQueuedConnection);
  };
  onThread([&] {
    control = host::createComponent("Corvane.XMControl", host::ComponentRegistry::standard());
    PropertyBag stored;
    stored.write("ShowSplashOnInit", Variant(false), Variant());
    control->ReadProperties(stored);
    control->advise(&sink);
    std::vector<Variant> port{Variant(int16_t{9})};
    invoke(*control, dispid::InitializeXM, port);
  });
  QElapsedTimer clock;
  clock.start();
  feeder.feed(bytes, sink.taken);
  while (!sink.done) QThread::msleep(1);
  Run run{clock.nsecsElapsed() / 1e9, sink.events.load()};
  onThread([&] {
    invoke(*control, dispid::CloseXM);
    control->unadvise(&sink);
    control->Terminate();
    control.reset();
  });
  thread.quit();
  thread.wait();
  return run;
}

Run throughReceiver(Feeder& feeder, const std::string& bytes) {
  Receiver radio;
  radio.setDevice(QString::fromStdString(feeder.path()));
  long events = 0;
  bool done = false;
  auto count = [&](auto signal) { QObject::connect(&radio, signal, &radio, [&] { ++events; }); };
  count(&Receiver::poweredOn);
  count(&Receiver::chipsetInfoReceived);
  count(&Receiver::poweredOff);
  count(&Receiver::tuned);
  count(&Receiver::muteSet);
  count(&Receiver::extendedChannelInfoReceived);
  count(&Receiver::channelInfoReceived);
  count(&Receiver::signalQualityReceived);
  count(&Receiver::monitoringStarted);
  count(&Receiver::monitoredChannelName);
  count(&Receiver::monitoredGenre);
  count(&Receiver::monitoredArtistTitle);
  count(&Receiver::monitoredExtendedArtist);
  count(&Receiver::monitoredExtendedTitle);
  count(&Receiver::monitoredSongTime);
  count(&Receiver::activationIndicated);
  count(&Receiver::deactivationIndicated);
  count(&Receiver::fatalErrorReported);
  count(&Receiver::unknownResponse);
  count(&Receiver::rawFrameReceived);
  count(&Receiver::rawBufferReceived);
  count(&Receiver::sending);
  count(&Receiver::byteReceived);
  count(&Receiver::progressReported);
  count(&Receiver::errorOccurred);
  ByteCounter counter;
  QObject::connect(&radio, &Receiver::radioIdReceived, &radio, [&](const QString& id) {
    ++events;
    if (id == QString::fromStdString(kMarker)) done = true;
  });
  // The future is fulfilled through this thread's loop.
  QFuture<void> opened = radio.open();
  while (!opened.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  QFuture<void> counting = radio.addEventSink(&counter);
  while (!counting.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  QElapsedTimer clock;
  clock.start();
  feeder.feed(bytes, counter.taken);
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const Run run{clock.nsecsElapsed() / 1e9, events};
  QFuture<void> removed = radio.removeEventSink(&counter);
  while (!removed.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 8;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string bytes = stream(rounds);
  Feeder sinkLine, qtLine;
  ::setenv("CORVANE_COM9", sinkLine.path().c_str(), 1);
  std::printf("stream: %zu bytes\n", bytes.size());
  std::vector<double> sinkRates, qtRates;
  for (int r = 0; r < repeats; ++r) {
    const Run s = throughSink(sinkLine, bytes);
    const Run q = throughReceiver(qtLine, bytes);
    sinkRates.push_back(s.events / s.seconds);
    qtRates.push_back(q.events / q.seconds);
    std::printf(
        "run %d: sink %ld events in %.3f s (%.0f/s); Receiver %ld events in %.3f s (%.0f/s)\n",
        r + 1, s.events, s.seconds, sinkRates.back(), q.events, q.seconds, qtRates.back());
  }
  const double sink = median(sinkRates), qt = median(qtRates);
  std::printf("median: sink %.0f events/s, Receiver %.0f events/s, cost %.2fx\n", sink, qt,
              sink / qt);
  return 0;
}
