// SPDX-License-Identifier: MIT
// corvane::Receiver against the real simulator and a silent pseudo-terminal.
#include "qt/receiver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QThread>
#include <QTime>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "automation/component.h"
#include "automation/events.h"
#include "qt/receiver_testing.h"

namespace corvane::qt::testing {
namespace {

using Receiver = corvane::Receiver;

// A Receiver on a fresh simulator, open and powered up.
class ReceiverOnSimulator : public ::testing::Test {
 protected:
  void SetUp() override {
    radio.setDevice(sim.link());
    resultOf(radio.open());
    ASSERT_EQ(radio.connectionState(), Receiver::Open);
    reply = resultOf(radio.powerUp());
  }

  // One song-time report a minute: progress in between comes from the clock.
  Simulator sim{{QStringLiteral("--time-every"), QStringLiteral("60")}};
  Receiver radio;
  PowerUpReply reply;
};

TEST_F(ReceiverOnSimulator, EachRequestGetsItsTypedReply) {
  EXPECT_EQ(reply.radioId, "CV4R7Q2M");
  EXPECT_TRUE(radio.isPowered());

  const TuneReply tuned = resultOf(radio.tune(8));
  EXPECT_EQ(tuned.status, TuneReply::Changed);
  EXPECT_EQ(tuned.channel, 8);
  EXPECT_FALSE(tuned.conflict);

  struct Refusal {
    int channel;
    TuneReply::Status status;
  };
  for (const Refusal& r :
       {Refusal{99, TuneReply::ChannelDoesNotExist}, Refusal{140, TuneReply::NotSubscribed}}) {
    const TuneReply refused = resultOf(radio.tune(r.channel));
    EXPECT_EQ(refused.status, r.status) << r.channel;
    EXPECT_FALSE(refused.channel) << r.channel;
    EXPECT_FALSE(refused.message.isEmpty());
  }

  const ChannelInfo info = resultOf(radio.requestChannelInfo(8));
  EXPECT_EQ(info.channel, 8);
  EXPECT_EQ(info.name, "Backroad Country");
  EXPECT_EQ(info.genre, "Country");
  EXPECT_TRUE(info.artist && !info.artist->isEmpty());
  EXPECT_EQ(resultOf(radio.requestChannelInfo(8, true)).channel, 12);

  const ExtendedChannelInfo extended = resultOf(radio.requestExtendedChannelInfo(8));
  ASSERT_TRUE(extended.artist);
  EXPECT_TRUE(extended.artist->startsWith(*info.artist)) << extended.artist->toStdString();

  EXPECT_EQ(resultOf(radio.requestRadioId()), "CV4R7Q2M");
  EXPECT_EQ(radio.radioId(), "CV4R7Q2M");
  EXPECT_TRUE(resultOf(radio.requestChipsetInfo()).cbmVersion);
  const SignalQuality quality = resultOf(radio.requestSignalQuality());
  EXPECT_TRUE(quality.valid);
  EXPECT_FALSE(quality.signalStatus.isEmpty());
  EXPECT_TRUE(waitFor([&] { return radio.signalQuality() == quality; }));

  EXPECT_TRUE(resultOf(radio.setMuted(true)));
  EXPECT_TRUE(waitFor([&] { return radio.isMuted(); }));
  EXPECT_FALSE(resultOf(radio.setMuted(false)));

  EXPECT_EQ(resultOf(radio.monitor(8)), 8);
  // Worked out by the control from what it stored, with no command written.
  const ProgressInfo progress = resultOf(radio.requestProgressInfo());
  EXPECT_EQ(progress.currentTime.size(), 8) << progress.currentTime.toStdString();
  resultOf(radio.powerDown());
  EXPECT_FALSE(radio.isPowered());
}

// One order for every reply: the state, then its change signal, then the event's signal, then
// the future's continuation, which sees the state already moved.
TEST_F(ReceiverOnSimulator, StateThenItsSignalThenTheEventThenTheFuture) {
  resultOf(radio.powerDown(), 30s);
  QStringList seen;
  auto note = [&](const char* what) { return [&seen, what] { seen << QLatin1String(what); }; };
  QObject::connect(&radio, &Receiver::poweredChanged, note("property"));
  QObject::connect(&radio, &Receiver::mutedChanged, note("property"));
  QObject::connect(&radio, &Receiver::channelChanged, note("property"));
  QObject::connect(&radio, &Receiver::poweredOn, note("event"));
  QObject::connect(&radio, &Receiver::muteSet, note("event"));
  QObject::connect(&radio, &Receiver::tuned, note("event"));
  struct Case {
    const char* what;
    std::function<QFuture<bool>()> ask;  // true when the continuation saw the new state
  };
  const Case cases[] = {
      {"power up",
       [&] { return radio.powerUp().then([&](PowerUpReply) { return radio.isPowered(); }); }},
      {"mute", [&] { return radio.setMuted(true).then([&](bool) { return radio.isMuted(); }); }},
      {"tune",
       [&] { return radio.tune(26).then([&](TuneReply) { return radio.channel() == 26; }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    auto future = c.ask().then([&](bool sawState) {
      seen << QStringLiteral("future");
      return sawState;
    });
    EXPECT_TRUE(resultOf(future, 30s));
    EXPECT_EQ(seen.join(QLatin1Char(' ')).toStdString(), "property event future");
  }
}

TEST_F(ReceiverOnSimulator, PropertiesFollowTheMonitoredChannelWithWholeLabels) {
  // Every song of channel 4 has a title longer than a short label.
  const QStringList titles{QStringLiteral("Harbor Lights Waltz"),
                           QStringLiteral("Saturday at the Pavilion"),
                           QStringLiteral("Blue Lantern Serenade")};
  QSignalSpy titleChanges(&radio, &Receiver::titleChanged);
  resultOf(radio.tune(4));
  resultOf(radio.monitor(4));
  ASSERT_TRUE(waitFor([&] {
    return radio.channel() == 4 && radio.isSongTimeKnown() && titles.contains(radio.title());
  })) << radio.title().toStdString();
  EXPECT_EQ(radio.channelName(), "Tidewater 40s");
  EXPECT_EQ(radio.genre(), "Decades");
  EXPECT_FALSE(radio.artist().isEmpty());
  EXPECT_EQ(radio.artist(), radio.artist().trimmed());
  EXPECT_FALSE(titleChanges.isEmpty());

  EXPECT_FALSE(radio.songStartTime().isEmpty());
  EXPECT_FALSE(radio.songEndTime().isEmpty());
  // The length of the song playing, as the line-up gives it, title by title.
  const std::map<QString, int> lengths{{titles[0], 187}, {titles[1], 204}, {titles[2], 172}};
  EXPECT_EQ(radio.songLengthSeconds(), lengths.at(radio.title())) << radio.title().toStdString();
  const int elapsed = radio.songElapsedSeconds();
  // Elapsed and remaining make up the length; the percentage is their share. A second may
  // pass between two readings.
  EXPECT_NEAR(elapsed + radio.songRemainingSeconds(), radio.songLengthSeconds(), 1);
  EXPECT_NEAR(radio.songProgressPercent(), 100.0 * elapsed / radio.songLengthSeconds(),
              100.0 / radio.songLengthSeconds() + 1e-9);
  // What the control stores: the seconds left at the report, from its start to its end.
  const int stored =
      QTime::fromString(radio.songStartTime()).secsTo(QTime::fromString(radio.songEndTime()));
  EXPECT_EQ(radio.songTotalSeconds(), stored);
  EXPECT_EQ(radio.songSecondsLeftAtReport(), stored);
  // Worked out from the clock between reports.
  EXPECT_TRUE(waitFor([&] { return radio.songElapsedSeconds() > elapsed; }, 30s));

  // Another channel's song is not the one playing now.
  resultOf(radio.tune(8));
  ASSERT_TRUE(waitFor([&] { return radio.channel() == 8; }));
  EXPECT_FALSE(radio.isSongTimeKnown());
  EXPECT_EQ(radio.songLengthSeconds(), 0);
  EXPECT_EQ(radio.songElapsedSeconds(), 0);
}

// A song's change signals go out only when one of their properties moved: reports and the
// clock's tick often tell the same elapsed time again.
TEST(Receiver, SongSignalsComeOnlyWithAChange) {
  // Reports more often than the elapsed time moves.
  Simulator sim{{QStringLiteral("--time-every"), QStringLiteral("0.3")}};
  Receiver radio;
  radio.setDevice(sim.link());
  resultOf(radio.open(), 30s);
  resultOf(radio.powerUp(), 30s);
  using Shown = std::vector<QVariant>;
  auto songTime = [&] {
    return Shown{radio.isSongTimeKnown(), radio.songStartTime(), radio.songEndTime(),
                 radio.songLengthSeconds(), radio.songTotalSeconds()};
  };
  auto progress = [&] {
    return Shown{radio.songElapsedSeconds(), radio.songRemainingSeconds(),
                 radio.songProgressPercent()};
  };
  struct Watch {
    const char* what;
    void (Receiver::*signal)();
    std::function<Shown()> shown;
    std::vector<Shown> seen;
  };
  Watch watches[] = {
      {"songTimeChanged", &Receiver::songTimeChanged, songTime, {}},
      {"songProgressChanged", &Receiver::songProgressChanged, progress, {}},
  };
  for (Watch& w : watches) {
    w.seen.push_back(w.shown());
    QObject::connect(&radio, w.signal, [&w] { w.seen.push_back(w.shown()); });
  }
  resultOf(radio.tune(4), 30s);
  resultOf(radio.monitor(4), 30s);
  ASSERT_TRUE(waitFor([&] { return watches[1].seen.size() >= 8; }, 60s));
  for (const Watch& w : watches) {
    SCOPED_TRACE(w.what);
    EXPECT_GE(w.seen.size(), 2u);
    for (size_t i = 1; i < w.seen.size(); ++i) EXPECT_NE(w.seen[i], w.seen[i - 1]) << i;
  }
}

TEST_F(ReceiverOnSimulator, AnotherChannelsExtendedInfoLeavesTheLabelsAlone) {
  resultOf(radio.tune(8));
  resultOf(radio.requestChannelInfo(8));
  const ExtendedChannelInfo own = resultOf(radio.requestExtendedChannelInfo(8));
  ASSERT_TRUE(own.artist && own.title);
  ASSERT_TRUE(waitFor([&] { return radio.artist() == *own.artist; }));
  EXPECT_EQ(radio.title(), *own.title);

  const ExtendedChannelInfo other = resultOf(radio.requestExtendedChannelInfo(4));
  ASSERT_TRUE(other.artist);
  ASSERT_NE(*other.artist, *own.artist);
  EXPECT_EQ(radio.artist(), *own.artist);
  EXPECT_EQ(radio.title(), *own.title);
}

// A Receiver open on a silent pseudo-terminal.
struct OpenOnSilentPty {
  explicit OpenOnSilentPty(int replyTimeout = Receiver::DefaultReplyTimeout) {
    radio.setDevice(pty.path());
    radio.setReplyTimeout(replyTimeout);
    resultOf(radio.open());
  }
  SilentPty pty;
  Receiver radio;
};

TEST(Receiver, ADeadlineThatPassesFailsTheRequest) {
  OpenOnSilentPty line(150);
  SilentPty& pty = line.pty;
  Receiver& radio = line.radio;
  QSignalSpy errors(&radio, &Receiver::errorOccurred);

  const auto error = failureOf(radio.requestRadioId());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number(), Error::ReplyTimeout);
  EXPECT_EQ(error->source(), "requestRadioId");
  // The command went out; only the reply is missing.
  EXPECT_EQ(pty.read(7), QByteArray::fromHex("5AA5000131EDED"));
  ASSERT_TRUE(waitFor([&] { return errors.size() == 1; }));
  EXPECT_EQ(errors[0][0].value<Error>().number(), Error::ReplyTimeout);
}

TEST(Receiver, EveryFailureComesThroughTheOneSignal) {
  SilentPty pty;
  Receiver radio;
  QSignalSpy errors(&radio, &Receiver::errorOccurred);

  // Nothing open yet: the write fails.
  auto closed = failureOf(radio.requestRadioId());
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->number(), 8012);
  EXPECT_EQ(closed->source(), "requestRadioId");

  radio.setDevice(QStringLiteral("/dev/corvane-no-such-device"));
  auto missing = failureOf(radio.open());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->number(), 8010);
  EXPECT_TRUE(missing->description().contains("/dev/corvane-no-such-device"));
  EXPECT_EQ(radio.connectionState(), Receiver::Closed);
  // The future and the signal tell the same failure, by the same source.
  ASSERT_TRUE(waitFor([&] { return errors.size() >= 2; }, 30s));
  EXPECT_EQ(errors[1][0].value<Error>().toString(), missing->toString());

  radio.setDevice(pty.path());
  resultOf(radio.open());
  struct Bad {
    const char* what;
    std::function<std::optional<Error>()> call;
  };
  const Bad bad[] = {
      {"channel 256", [&] { return failureOf(radio.tune(256)); }},
      {"channel -1", [&] { return failureOf(radio.requestChannelInfo(-1)); }},
      {"option 300", [&] { return failureOf(radio.tune(8, 300)); }},
      {"label size", [&] { return failureOf(radio.powerUp(256)); }},
      {"monitor 999", [&] { return failureOf(radio.monitor(999)); }},
      {"bad hex", [&] { return failureOf(radio.sendCommand(QStringLiteral("31 GG"))); }},
      {"byte 100", [&] { return failureOf(radio.sendCommand(QStringLiteral("100"))); }},
      {"no hex", [&] { return failureOf(radio.sendCommand(QStringLiteral("  "))); }},
  };
  std::vector<Error> refused;
  for (const Bad& b : bad) {
    const auto e = b.call();
    ASSERT_TRUE(e) << b.what;
    EXPECT_EQ(e->number(), Error::InvalidArgument) << b.what;
    refused.push_back(*e);
  }
  // Each signal carries what its future does: number, words and source alike.
  ASSERT_TRUE(waitFor([&] { return errors.size() >= 2 + qsizetype(std::size(bad)); }, 30s));
  EXPECT_EQ(errors[0][0].value<Error>().toString(), closed->toString());
  for (size_t i = 0; i < refused.size(); ++i)
    EXPECT_EQ(errors[2 + qsizetype(i)][0].value<Error>().toString(), refused[i].toString())
        << bad[i].what;
  // None of them wrote anything: the first bytes out are those of the next good command.
  resultOf(radio.sendCommand(QStringLiteral("31")));
  EXPECT_EQ(pty.read(7), QByteArray::fromHex("5AA5000131EDED"));

  const auto unknown = failureOf(radio.call(QStringLiteral("NoSuchMember")));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->number(), 438);

  // A reply the control cannot read is reported by the control itself.
  pty.write(QByteArray::fromHex("5AA50002D6"));  // a song time cut short
  pty.write(QByteArray::fromHex("EDED"));
  ASSERT_TRUE(waitFor([&] {
    for (const auto& args : errors)
      if (args[0].value<Error>().source() == "OnComm") return true;
    return false;
  }));

  // closed, missing, the bad, unknown, the control's own: each once.
  const int expected = 2 + int(std::size(bad)) + 1 + 1;
  EXPECT_EQ(errors.size(), expected);
  EXPECT_EQ(radio.error().source(), "OnComm");
  EXPECT_EQ(radio.errorString(), radio.error().toString());
}

TEST(Receiver, TwoReceiversOnTwoDevicesInOneProcess) {
  Simulator first({QStringLiteral("--radio-id"), QStringLiteral("FIRST001")});
  Simulator second({QStringLiteral("--radio-id"), QStringLiteral("SECOND02")});
  Receiver a, b;
  a.setDevice(first.link());
  b.setDevice(second.link());
  auto openA = a.open();
  auto openB = b.open();
  resultOf(openA);
  resultOf(openB);
  auto upA = a.powerUp();
  auto upB = b.powerUp();
  EXPECT_EQ(resultOf(upA).radioId, "FIRST001");
  EXPECT_EQ(resultOf(upB).radioId, "SECOND02");
  auto tuneA = a.tune(4);
  auto tuneB = b.tune(33);
  EXPECT_EQ(resultOf(tuneA).channel, 4);
  EXPECT_EQ(resultOf(tuneB).channel, 33);
  EXPECT_TRUE(waitFor([&] { return a.channel() == 4 && b.channel() == 33; }));
}

TEST(Receiver, UnplugAndReplugRestoresPowerChannelAndMonitoring) {
  QTemporaryDir dir;
  const QString link = dir.filePath(QStringLiteral("xm"));
  auto sim = std::make_unique<Simulator>(QStringList{}, link);
  Receiver radio;
  radio.setDevice(link);
  radio.setAutoReconnect(true);
  QSignalSpy states(&radio, &Receiver::connectionStateChanged);
  QSignalSpy errors(&radio, &Receiver::errorOccurred);
  resultOf(radio.open());
  resultOf(radio.powerUp());
  resultOf(radio.tune(12));
  resultOf(radio.monitor(12));
  EXPECT_TRUE(resultOf(radio.setMuted(true)));
  ASSERT_TRUE(waitFor([&] { return radio.isMuted() && !radio.title().isEmpty(); }));
  QSignalSpy poweredOn(&radio, &Receiver::poweredOn);
  QSignalSpy tuned(&radio, &Receiver::tuned);
  QSignalSpy monitoring(&radio, &Receiver::monitoringStarted);
  QSignalSpy mutes(&radio, &Receiver::muteSet);
  states.clear();

  sim->unplug();
  ASSERT_TRUE(waitFor([&] { return radio.connectionState() == Receiver::Reconnecting; }));
  // What the receiver told is stale once it is gone.
  EXPECT_FALSE(radio.isPowered());
  EXPECT_FALSE(radio.isMuted());
  EXPECT_EQ(radio.channel(), Receiver::NoChannel);
  EXPECT_TRUE(radio.title().isEmpty());
  EXPECT_TRUE(radio.channelName().isEmpty());
  EXPECT_FALSE(radio.isSongTimeKnown());
  EXPECT_EQ(failureOf(radio.requestRadioId())->number(), Error::NotOpen);
  ASSERT_GE(states.size(), 2);
  EXPECT_EQ(states[0][0].value<Receiver::ConnectionState>(), Receiver::Lost);
  EXPECT_EQ(states[1][0].value<Receiver::ConnectionState>(), Receiver::Reconnecting);
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const QList<QVariant>& args) {
    const Error e = args[0].value<Error>();
    return e.number() == Error::HangUp && e.source() == "OnComm";
  }));

  sim = std::make_unique<Simulator>(QStringList{}, link);
  ASSERT_TRUE(waitFor([&] { return radio.connectionState() == Receiver::Open; }));
  ASSERT_TRUE(waitFor(
      [&] { return poweredOn.size() == 1 && tuned.size() == 1 && monitoring.size() == 1; }));
  EXPECT_EQ(tuned[0][0].value<TuneReply>().channel, 12);
  EXPECT_EQ(monitoring[0][0].toInt(), 12);
  ASSERT_TRUE(waitFor([&] { return mutes.size() == 1; }));
  EXPECT_TRUE(mutes[0][0].toBool());
  EXPECT_TRUE(waitFor([&] {
    return radio.channel() == 12 && !radio.channelName().isEmpty() && radio.isMuted() &&
           radio.isPowered();
  }));
}

// The hang-up is a number of its own, not the closed port a request meets after it, and its
// words say what follows it.
TEST(Receiver, AnUnpluggedDeviceIsAHangUpInWordsTrueOfWhatFollows) {
  struct Case {
    bool autoReconnect;
    Receiver::ConnectionState after;
    const char* words;
  };
  const Case cases[] = {
      {true, Receiver::Reconnecting, "was unplugged; reconnecting"},
      {false, Receiver::Lost, "was unplugged; it stays closed until open()"},
  };
  static_assert(Error::HangUp != Error::NotOpen);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("xm"));
    auto sim = std::make_unique<Simulator>(QStringList{}, link);
    Receiver radio;
    radio.setDevice(link);
    radio.setAutoReconnect(c.autoReconnect);
    resultOf(radio.open());
    resultOf(radio.powerUp());
    QSignalSpy errors(&radio, &Receiver::errorOccurred);
    sim->unplug();
    ASSERT_TRUE(waitFor([&] { return radio.connectionState() == c.after; }));
    ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }));
    std::vector<Error> told;
    for (const auto& args : errors) told.push_back(args[0].value<Error>());
    const auto hangUp = std::find_if(told.begin(), told.end(),
                                     [](const Error& e) { return e.number() == Error::HangUp; });
    ASSERT_NE(hangUp, told.end());
    EXPECT_EQ(hangUp->source(), "OnComm");
    EXPECT_TRUE(hangUp->description().contains(QLatin1String(c.words)))
        << hangUp->toString().toStdString();
    EXPECT_TRUE(hangUp->description().contains(link)) << hangUp->toString().toStdString();
    // The control's own form of it, a closed port, is not told beside it.
    EXPECT_TRUE(std::none_of(told.begin(), told.end(),
                             [](const Error& e) { return e.number() == Error::NotOpen; }));
    // What a request meets afterwards is the closed port.
    const auto after = failureOf(radio.requestRadioId());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->number(), Error::NotOpen);
  }
}

// Holds the control's thread until released, as a slow host would.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return open; });
  }
};

// The control on a serial backend whose lines can lose bytes (tests/fixtures/lossy_control.cpp),
// for the Receivers made while this lives: a pseudo-terminal never loses a byte, and libCorvane
// exports no way in.
class LossyControl {
 public:
  LossyControl() {
    if (const char* was = std::getenv("CORVANE_COMPONENT_PATH")) previous_ = was;
    ::setenv("CORVANE_COMPONENT_PATH", CORVANE_LOSSY_CONTROL_DIR, 1);
  }
  ~LossyControl() {
    if (previous_)
      ::setenv("CORVANE_COMPONENT_PATH", previous_->c_str(), 1);
    else
      ::unsetenv("CORVANE_COMPONENT_PATH");
  }
  // Adds to the counts of lost bytes that the loaded control's lines report from now on.
  static void addLosses(uint64_t bufferOverruns, uint64_t hardwareOverruns) {
    void* library =
        dlopen(CORVANE_LOSSY_CONTROL_DIR "/libcorvane_lossy_control.so", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << "the Receiver did not load the lossy control: " << dlerror();
    auto add = reinterpret_cast<void (*)(uint64_t, uint64_t)>(
        dlsym(library, "corvane_lossy_control_add_line_losses"));
    ASSERT_NE(add, nullptr) << dlerror();
    add(bufferOverruns, hardwareOverruns);
    dlclose(library);
  }

 private:
  std::optional<std::string> previous_;
};

// An open Receiver with automatic reconnection on the lossy control, its errors and state
// changes recorded from here on.
struct OnALossyLine : ::testing::Test {
  void SetUp() override {
    radio.setDevice(pty.path());
    radio.setAutoReconnect(true);
    resultOf(radio.open());
    states.clear();
  }
  SilentPty pty;
  LossyControl lossy;
  Receiver radio;
  QSignalSpy errors{&radio, &Receiver::errorOccurred};
  QSignalSpy states{&radio, &Receiver::connectionStateChanged};
};

TEST_F(OnALossyLine, AReceiveOverflowIsReportedAndRecovered) {
  Gate gate;
  auto held = radio.runOnControlThread([&gate](Component*) { gate.wait(); });
  // The line lost some of what arrives while the control waits.
  LossyControl::addLosses(1, 0);
  pty.write(QByteArray(2048, '\x01'));
  gate.release();
  resultOf(held);

  ASSERT_TRUE(waitFor([&] {
    return std::any_of(errors.begin(), errors.end(), [](const QList<QVariant>& args) {
      return args[0].value<Error>().number() == Error::ReceiveOverflow;
    });
  }));
  ASSERT_TRUE(waitFor([&] { return states.size() >= 3; }));
  EXPECT_EQ(states[0][0].value<Receiver::ConnectionState>(), Receiver::Lost);
  EXPECT_EQ(states[1][0].value<Receiver::ConnectionState>(), Receiver::Reconnecting);
  EXPECT_EQ(states[2][0].value<Receiver::ConnectionState>(), Receiver::Open);

  // Hearing again: a radio-ID reply arrives as it should.
  QSignalSpy ids(&radio, &Receiver::radioIdReceived);
  pty.write(QByteArray::fromHex("5AA5000CB10000084142434445464748EDED"));
  ASSERT_TRUE(waitFor([&] { return ids.size() == 1; }));
  EXPECT_EQ(ids[0][0].toString(), "ABCDEFGH");
}

TEST_F(OnALossyLine, AnOverrunIsReportedWithItsOwnNumberAndTheReceiverGoesOn) {
  LossyControl::addLosses(0, 1);
  QSignalSpy ids(&radio, &Receiver::radioIdReceived);
  pty.write(QByteArray::fromHex("5AA5000CB10000084142434445464748EDED"));
  ASSERT_TRUE(waitFor([&] { return ids.size() == 1 && !errors.isEmpty(); }));
  const Error overrun = errors[0][0].value<Error>();
  EXPECT_EQ(overrun.number(), Error::HardwareOverrun) << overrun.toString().toStdString();
  EXPECT_EQ(overrun.source(), "OnComm");
  EXPECT_TRUE(overrun.description().contains(pty.path())) << overrun.toString().toStdString();
  // Still open, never lost: the next reply arrives on the same connection.
  pty.write(QByteArray::fromHex("5AA5000CB10000084142434445464749EDED"));
  ASSERT_TRUE(waitFor([&] { return ids.size() == 2; }));
  EXPECT_EQ(ids[1][0].toString(), "ABCDEFGI");
  EXPECT_TRUE(states.isEmpty());
  EXPECT_EQ(radio.connectionState(), Receiver::Open);
  EXPECT_EQ(errors.size(), 1);
}

// Counts, on the control's thread, the raw events it is given.
class CountingSink : public EventSink {
 public:
  void onEvent(int32_t id, VariantRefs) override {
    if (id == 24) ++bytes;  // respSingle
  }
  std::atomic<int> bytes{0};
};

TEST_F(ReceiverOnSimulator, TheAutomationLevelIsThereForThoseWhoNeedIt) {
  // A job runs on the control's thread, with the control.
  const int members = resultOf(radio.runOnControlThread(
      [](Component* control) { return control ? int(control->members().size()) : 0; }));
  EXPECT_EQ(members, 37);  // the rows of the README's table of methods
  const auto failed =
      failureOf(radio.runOnControlThread([](Component*) -> int { throw Error(7, "no", "job"); }));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->number(), 7);

  CountingSink sink;
  resultOf(radio.addEventSink(&sink));
  QSignalSpy named(&radio, &Receiver::eventRaised);
  // Late-bound by name, arguments as values, an omitted one by an invalid QVariant.
  EXPECT_FALSE(resultOf(radio.call(QStringLiteral("getradioidxm"))).isValid());
  ASSERT_TRUE(waitFor([&] {
    for (const auto& args : named)
      if (args[0].toString() == "respRadioID") return true;
    return false;
  }));
  for (const auto& args : named) {
    if (args[0].toString() == "respRadioID") {
      EXPECT_EQ(args[1].toMap().value("RadioID").toString(), "CV4R7Q2M");
    }
  }
  EXPECT_GT(sink.bytes.load(), 0);
  resultOf(radio.removeEventSink(&sink));

  EXPECT_EQ(
      resultOf(radio.call(QStringLiteral("GetChannelInformationXM"), {8, QVariant(), QVariant()}))
          .isValid(),
      false);
  EXPECT_EQ(resultOf(radio.call(QStringLiteral("CalcTime"), {3725.0})).toString(), "01:02:05");
}

// Every number the control can report has its name in Error::Number.
TEST(Receiver, ErrorNumbersNameEveryNumberOfTheControl) {
  const QMetaEnum numbers = QMetaEnum::fromType<Error::Number>();
  for (const ErrorEntry& e : kErrorTable)
    EXPECT_NE(numbers.valueToKey(e.number), nullptr) << e.name << " " << e.number;
}

// The names a 1.0 keeps: values that say what they are, one style of constant, an Error that
// gives its Number; and the former names, for one release, are the new ones.
TEST(Receiver, NamesSayWhatTheyAreAndTheFormerOnesStillCallTheNewOnes) {
  static_assert(std::is_same_v<decltype(Error().number()), Error::Number>);
  const QMetaObject& meta = Receiver::staticMetaObject;
  for (int i = meta.enumeratorOffset(); i < meta.enumeratorCount(); ++i) {
    const QMetaEnum e = meta.enumerator(i);
    for (int k = 0; k < e.keyCount(); ++k)
      for (const char* bare : {"On", "Off", "Send", "Skip"})
        EXPECT_STRNE(e.key(k), bare) << e.name();
  }
  EXPECT_TRUE(meta.property(meta.indexOfProperty("muted")).isWritable());
  EXPECT_TRUE(meta.property(meta.indexOfProperty("channel")).isWritable());

  Receiver radio;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  EXPECT_EQ(Receiver::kDefaultReplyTimeout, Receiver::DefaultReplyTimeout);
  EXPECT_EQ(Receiver::PowerSave::On, Receiver::PowerSave::PowerSaveOn);
  EXPECT_EQ(Receiver::CompatibilityBytes::Skip,
            Receiver::CompatibilityBytes::SkipCompatibilityBytes);
  const std::pair<std::optional<Error>, const char*> former[] = {
      {failureOf(radio.channelInfo(8)), "requestChannelInfo"},
      {failureOf(radio.extendedChannelInfo(8)), "requestExtendedChannelInfo"},
      {failureOf(radio.chipsetInfo()), "requestChipsetInfo"},
  };
#pragma GCC diagnostic pop
  for (const auto& [failure, source] : former) {
    ASSERT_TRUE(failure) << source;
    EXPECT_EQ(failure->number(), Error::NotOpen) << source;
    EXPECT_EQ(failure->source(), source);
  }
}

// The reply structs are frozen while the SONAME stays (replies.h): a member added, removed or
// retyped changes a size here, which asks for a new type or a new SONAME and layout version.
TEST(Receiver, TheReplyStructsKeepTheirLayout) {
  static_assert(ReplyLayoutVersion == 1);
  if constexpr (sizeof(void*) != 8) GTEST_SKIP() << "the sizes are those of 64-bit Linux";
  struct Layout {
    const char* type;
    size_t size, frozen;
  };
  const Layout layouts[] = {
      {"PowerUpReply", sizeof(PowerUpReply), 184},
      {"ChipsetInfo", sizeof(ChipsetInfo), 192},
      {"TuneReply", sizeof(TuneReply), 56},
      {"ChannelInfo", sizeof(ChannelInfo), 136},
      {"ExtendedChannelInfo", sizeof(ExtendedChannelInfo), 64},
      {"SignalQuality", sizeof(SignalQuality), 384},
      {"LabelUpdate", sizeof(LabelUpdate), 40},
      {"ArtistTitleUpdate", sizeof(ArtistTitleUpdate), 72},
      {"SongTime", sizeof(SongTime), 64},
      {"RawFrame", sizeof(RawFrame), 96},
      {"ProgressInfo", sizeof(ProgressInfo), 128},
  };
  for (const Layout& l : layouts) EXPECT_EQ(l.size, l.frozen) << l.type;
}

// Deadlines of their own for the requests meant to time out; the others keep the default, so
// that a slow machine does not fail them.
constexpr std::chrono::milliseconds kShort{150};

// A frame of the receiver around a payload given as hex.
QByteArray frame(const char* payloadHex) {
  const QByteArray payload = QByteArray::fromHex(payloadHex);
  QByteArray out = QByteArray::fromHex("5AA5");
  out.append(char(payload.size() >> 8)).append(char(payload.size() & 0xFF));
  return out + payload + QByteArray::fromHex("EDED");
}
QByteArray tunedTo(int channel) {
  return frame(QByteArray("900100").append(QByteArray(2, char(channel)).toHex()).constData());
}
QByteArray radioIdReply(const char* id) {
  return frame(QByteArray("B1000008").append(QByteArray(id).toHex()).constData());
}

// A request that timed out leaves its reply behind: however late it comes, it never answers
// a newer request, whether it comes before that request, while it waits, or after its own.
TEST(Receiver, ALateReplyIsNeverGivenToANewerRequest) {
  enum Order { LateBeforeNewer, LateWhileNewerWaits, LateAfterNewersOwn };
  struct Case {
    const char* what;
    Order order;
  };
  for (const Case& c :
       {Case{"late first", LateBeforeNewer}, Case{"late while waiting", LateWhileNewerWaits},
        Case{"own first", LateAfterNewersOwn}}) {
    SCOPED_TRACE(c.what);
    OpenOnSilentPty line;
    SilentPty& pty = line.pty;
    Receiver& radio = line.radio;
    QSignalSpy tunedSignals(&radio, &Receiver::tuned);
    QSignalSpy ids(&radio, &Receiver::radioIdReceived);

    // A reply that names its channel: tune.
    EXPECT_EQ(failureOf(radio.tune(kShort, 12))->number(), Error::ReplyTimeout);
    if (c.order == LateBeforeNewer) {
      pty.write(tunedTo(12));
      ASSERT_TRUE(waitFor([&] { return tunedSignals.size() == 1; }));
    }
    auto newer = radio.tune(26);
    if (c.order == LateWhileNewerWaits) pty.write(tunedTo(12));
    pty.write(tunedTo(26));
    if (c.order == LateAfterNewersOwn) pty.write(tunedTo(12));
    EXPECT_EQ(resultOf(newer).channel, 26);
    // And the one after it is not answered by what came before.
    ASSERT_TRUE(waitFor([&] { return tunedSignals.size() == 2; }));
    auto third = radio.tune(12, 2, 0, 0, 1);
    pty.write(tunedTo(12));
    EXPECT_EQ(resultOf(third).channel, 12);

    // A reply that names nothing: the radio ID, which goes by age. Its own reply after the
    // late one is the order a receiver that answers in turn gives.
    if (c.order == LateAfterNewersOwn) continue;
    EXPECT_EQ(failureOf(radio.requestRadioId(kShort))->number(), Error::ReplyTimeout);
    if (c.order == LateBeforeNewer) {
      pty.write(radioIdReply("LATE0001"));
      ASSERT_TRUE(waitFor([&] { return ids.size() == 1; }));
    }
    auto newerId = radio.requestRadioId();
    if (c.order == LateWhileNewerWaits) pty.write(radioIdReply("LATE0001"));
    pty.write(radioIdReply("NEWER002"));
    EXPECT_EQ(resultOf(newerId), "NEWER002");
  }
}

// One reply that never comes costs one request, not every later one of its kind: the next
// one's reply, which might have been the lost one's late, is its own once no other comes.
TEST(Receiver, ALostReplyCostsOneRequest) {
  OpenOnSilentPty line;
  SilentPty& pty = line.pty;
  Receiver& radio = line.radio;
  EXPECT_EQ(failureOf(radio.requestRadioId(kShort))->number(), Error::ReplyTimeout);  // lost
  auto second = radio.requestRadioId(kShort);
  pty.write(radioIdReply("SECOND02"));
  EXPECT_EQ(resultOf(second, 30s), "SECOND02");
  auto third = radio.requestRadioId();
  pty.write(radioIdReply("THIRD003"));
  EXPECT_EQ(resultOf(third, 30s), "THIRD003");
}

// A refusal names no channel, so it goes by age: a late one is kept for its own tune even
// when another channel's reply came in between, and the newer tune gets its own refusal.
TEST(Receiver, ALateRefusalOutlivesAnotherChannelsReply) {
  Simulator sim{{QStringLiteral("--time-every"), QStringLiteral("3600")}};
  SimulatorLine simulator(sim.link());
  OpenOnSilentPty line;
  SilentPty& pty = line.pty;
  Receiver& radio = line.radio;
  QSignalSpy tuned(&radio, &Receiver::tuned);

  auto late = radio.tune(kShort, 99);
  const QByteArray lateRefusal = simulator.ask(pty.readFrame());
  EXPECT_EQ(failureOf(late, 30s)->number(), Error::ReplyTimeout);
  auto between = radio.tune(26);
  pty.write(simulator.ask(pty.readFrame()));
  EXPECT_EQ(resultOf(between, 30s).channel, 26);

  auto newer = radio.tune(140);
  const QByteArray ownRefusal = simulator.ask(pty.readFrame());
  pty.write(lateRefusal);
  ASSERT_TRUE(waitFor([&] { return tuned.size() == 2; }, 30s));
  EXPECT_FALSE(newer.isFinished());
  pty.write(ownRefusal);
  EXPECT_EQ(resultOf(newer, 30s).status, TuneReply::NotSubscribed);
}

// On a line that loses every third frame, each reply that arrives fulfils its own request:
// a lost one costs its own request, never the next one's as well.
TEST(Receiver, OnALossyLineEveryReplyThatArrivesFulfilsItsRequest) {
  struct Case {
    const char* what;
    std::function<QFuture<void>(Receiver&)> ask;
    QMetaMethod replySignal;
  };
  const auto deadline = 3s;  // taken whole by a request after a lost reply
  const Case cases[] = {
      {"extended info",
       [&](Receiver& r) { return QFuture<void>(r.requestExtendedChannelInfo(deadline, 8)); },
       QMetaMethod::fromSignal(&Receiver::extendedChannelInfoReceived)},
      {"radio ID", [&](Receiver& r) { return QFuture<void>(r.requestRadioId(deadline)); },
       QMetaMethod::fromSignal(&Receiver::radioIdReceived)},
      {"mute", [&](Receiver& r) { return QFuture<void>(r.setMuted(deadline, true)); },
       QMetaMethod::fromSignal(&Receiver::muteSet)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Simulator sim{{QStringLiteral("--fault-cut"), QStringLiteral("3"),
                   QStringLiteral("--time-every"), QStringLiteral("3600")}};
    Receiver radio;
    radio.setDevice(sim.link());
    resultOf(radio.open());
    QSignalSpy replies(&radio, c.replySignal);
    int fulfilled = 0, timedOut = 0;
    constexpr int kRequests = 6;
    for (int i = 0; i < kRequests; ++i) {
      if (const auto e = failureOf(c.ask(radio), 30s)) {
        EXPECT_EQ(e->number(), Error::ReplyTimeout) << e->toString().toStdString();
        ++timedOut;
      } else {
        ++fulfilled;
      }
    }
    EXPECT_GT(timedOut, 0) << "the line lost nothing";
    EXPECT_EQ(fulfilled + timedOut, kRequests);
    EXPECT_EQ(fulfilled, replies.size());
  }
}

// A port number the control refuses opens nothing, not the port the control had before.
TEST(Receiver, APortNumberTheControlRefusesOpensNothing) {
  for (const char* device : {"0", "-1", "-3", " 0 ", "40000"}) {
    SCOPED_TRACE(device);
    Receiver radio;
    QSignalSpy errors(&radio, &Receiver::errorOccurred);
    QSignalSpy states(&radio, &Receiver::connectionStateChanged);
    radio.setDevice(QString::fromLatin1(device));
    const auto refused = failureOf(radio.open(), 30s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->number(), Error::InvalidPortNumber);
    EXPECT_EQ(refused->source(), "open");
    EXPECT_EQ(radio.error().number(), Error::InvalidPortNumber);
    EXPECT_EQ(radio.connectionState(), Receiver::Closed);
    EXPECT_EQ(failureOf(radio.powerUp(), 30s)->number(), Error::NotOpen);
    ASSERT_TRUE(waitFor([&] { return errors.size() == 2; }, 30s));
    EXPECT_EQ(errors[0][0].value<Error>().number(), Error::InvalidPortNumber);
    EXPECT_TRUE(states.isEmpty());
  }
}

// A bad argument of a property or setter is refused at the call, once, and error() says so
// as soon as the call returns.
TEST(Receiver, BadArgumentsAreRefusedAtTheCallOnce) {
  SilentPty pty;
  Receiver radio;
  radio.setDevice(pty.path());
  QSignalSpy errors(&radio, &Receiver::errorOccurred);
  struct Case {
    const char* what;
    bool open;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"channel 300, closed", false, [&] { radio.setChannel(300); }},
      {"channel -5, open", true, [&] { radio.setChannel(-5); }},
      {"reply timeout 0", false, [&] { radio.setReplyTimeout(0); }},
      {"reply timeout -1, open", true, [&] { radio.setReplyTimeout(-1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.open && !radio.isOpen()) resultOf(radio.open(), 30s);
    radio.setActive(c.open);
    errors.clear();
    radio.setDevice(pty.path());
    // Long enough that nothing asked of the silent line times out within the case.
    radio.setReplyTimeout(60000);
    radio.setChannel(8);  // a good one first: while open and active, tuned and monitored
    // Another error before, so that error() shows whether the call set it.
    EXPECT_NE(failureOf(radio.call(QStringLiteral("NoSuchMember")), 30s)->number(),
              Error::InvalidArgument);
    errors.clear();
    const int timeout = radio.replyTimeout();
    c.call();
    EXPECT_EQ(radio.error().number(), Error::InvalidArgument) << radio.errorString().toStdString();
    EXPECT_EQ(radio.replyTimeout(), timeout);
    // Nothing else follows it: a request made now is the next to report.
    auto marker = radio.sendCommand(QStringLiteral("zz"));
    EXPECT_TRUE(failureOf(marker, 30s));
    ASSERT_TRUE(waitFor([&] { return errors.size() >= 2; }, 30s));
    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0][0].value<Error>().number(), Error::InvalidArgument);
    EXPECT_EQ(errors[1][0].value<Error>().source(), "sendCommand");
  }
}

// error() changes with errorChanged, once per change and before errorOccurred; clearError()
// forgets it.
TEST(Receiver, TheLastErrorChangesOnceAndClears) {
  Receiver radio;
  QStringList seen;
  QObject::connect(&radio, &Receiver::errorChanged, [&] { seen << QStringLiteral("changed"); });
  QObject::connect(&radio, &Receiver::errorOccurred,
                   [&](const Error&) { seen << QStringLiteral("occurred"); });
  auto refused = radio.requestRadioId();  // not open
  EXPECT_EQ(radio.error().number(), Error::NotOpen);
  EXPECT_EQ(seen, QStringList{QStringLiteral("changed")});
  EXPECT_EQ(failureOf(refused, 30s)->number(), Error::NotOpen);
  ASSERT_TRUE(waitFor([&] { return seen.size() >= 2; }, 30s));
  EXPECT_EQ(seen.join(QLatin1Char(' ')).toStdString(), "changed occurred");

  radio.clearError();
  EXPECT_EQ(radio.error().number(), 0);
  EXPECT_TRUE(radio.errorString().isEmpty());
  radio.clearError();  // nothing left to change
  EXPECT_EQ(seen.join(QLatin1Char(' ')).toStdString(), "changed occurred changed");
}

// Every kind of request, as a test can ask it: its reply's event and what of its value
// tells one answer from another.
struct RequestKind {
  const char* what;
  const char* replyEvent;
  std::function<QFuture<QString>(Receiver&, std::chrono::milliseconds)> ask;
  // The reply names what was asked: the same question asked again has the same answer.
  bool named = false;
};

template <typename T, typename F>
QFuture<QString> described(QFuture<T> future, F describe) {
  return future.then(describe);
}

std::vector<RequestKind> everyRequestKind() {
  using ms = std::chrono::milliseconds;
  auto tuneText = [](const TuneReply& r) {
    return QStringLiteral("%1 %2").arg(int(r.status)).arg(r.channel.value_or(-1));
  };
  auto infoText = [](const ChannelInfo& r) { return QString::number(r.channel); };
  auto flagText = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
  return {
      {"tune 12", "respChannelChanged",
       [=](Receiver& r, ms t) { return described(r.tune(t, 12), tuneText); }, true},
      {"tune 99, refused", "respChannelChanged",
       [=](Receiver& r, ms t) { return described(r.tune(t, 99), tuneText); }},
      {"mute", "respMuteSet",
       [=](Receiver& r, ms t) { return described(r.setMuted(t, true), flagText); }, true},
      {"unmute", "respMuteSet",
       [=](Receiver& r, ms t) { return described(r.setMuted(t, false), flagText); }, true},
      {"info 8", "respChannelInfo",
       [=](Receiver& r, ms t) { return described(r.requestChannelInfo(t, 8), infoText); }, true},
      {"info after 8", "respChannelInfo",
       [=](Receiver& r, ms t) { return described(r.requestChannelInfo(t, 8, true), infoText); },
       true},
      {"info after 26", "respChannelInfo",
       [=](Receiver& r, ms t) { return described(r.requestChannelInfo(t, 26, true), infoText); },
       true},
      {"extended info 8", "respExtendedChannelInfo",
       [](Receiver& r, ms t) {
         return described(r.requestExtendedChannelInfo(t, 8), [](const ExtendedChannelInfo& i) {
           return QString::number(i.artist.has_value());
         });
       }},
      {"monitor 8", "respLabelChangeMonitored",
       [](Receiver& r, ms t) {
         return described(r.monitor(t, 8), [](int c) { return QString::number(c); });
       },
       true},
      {"radio ID", "respRadioID", [](Receiver& r, ms t) { return r.requestRadioId(t); }},
      {"chipset", "respGetChipsetInfo",
       [](Receiver& r, ms t) {
         return described(r.requestChipsetInfo(t),
                          [](const ChipsetInfo& i) { return i.cbmVersion.value_or(QString()); });
       }},
      {"signal", "respExtendedSignalQuality",
       [](Receiver& r, ms t) {
         return described(r.requestSignalQuality(t),
                          [](const SignalQuality& q) { return QString::number(q.valid); });
       }},
      {"power up", "respPoweredOn",
       [](Receiver& r, ms t) {
         return described(r.powerUp(t), [](const PowerUpReply& p) { return p.radioId; });
       }},
      {"power down", "respPoweredOff",
       [](Receiver& r, ms t) {
         return described(r.powerDown(t), [] { return QStringLiteral("off"); });
       }},
  };
}

// For every kind of request whose deadline passed and every kind asked after it: the late
// reply, when it comes, is not the newer request's answer, and the newer one's own is; and
// when the late reply never comes, the newer one's own is its answer all the same. The
// replies are the simulator's, held back and given at the moment each case needs.
TEST(Receiver, EveryLateReplyAgainstEveryNewerRequest) {
  Simulator sim{{QStringLiteral("--time-every"), QStringLiteral("3600")}};
  SimulatorLine simulator(sim.link());
  OpenOnSilentPty line;
  SilentPty& pty = line.pty;
  Receiver& radio = line.radio;
  std::map<QString, int> events;
  QObject::connect(&radio, &Receiver::eventRaised,
                   [&](const QString& name, const QVariantMap&) { ++events[name]; });
  // Asks, and takes the simulator's reply to what the Receiver wrote.
  auto ask = [&](const RequestKind& k, std::chrono::milliseconds deadline) {
    QFuture<QString> future = k.ask(radio, deadline);
    QByteArray reply = simulator.ask(pty.readFrame());
    EXPECT_FALSE(reply.isEmpty()) << k.what;
    return std::pair{future, reply};
  };
  // Gives a reply and waits until the Receiver has taken its event in.
  auto give = [&](const RequestKind& k, const QByteArray& reply) {
    const int before = events[QLatin1String(k.replyEvent)];
    pty.write(reply);
    return waitFor([&] { return events[QLatin1String(k.replyEvent)] > before; }, 30s);
  };
  const std::vector<RequestKind> kinds = everyRequestKind();
  std::map<QString, QString> answers;  // each kind's answer, asked alone
  for (const RequestKind& k : kinds) {
    auto [future, reply] = ask(k, 30s);
    pty.write(reply);
    answers[QLatin1String(k.what)] = resultOf(future, 30s);
  }
  for (const bool lateComes : {true, false}) {
    for (const RequestKind& late : kinds) {
      for (const RequestKind& newer : kinds) {
        // A lost reply costs nothing to requests of other replies.
        if (!lateComes && std::strcmp(late.replyEvent, newer.replyEvent) != 0) continue;
        SCOPED_TRACE(std::string(late.what) + " late, then " + newer.what +
                     (lateComes ? "" : ", the late reply lost"));
        auto [lateFuture, lateReply] = ask(late, kShort);
        const auto timedOut = failureOf(lateFuture, 30s);
        ASSERT_TRUE(timedOut);
        ASSERT_EQ(timedOut->number(), Error::ReplyTimeout);
        // Without a second reply, the one that came is taken for the newer request's own at
        // its deadline: one long enough for a loaded machine, short enough to wait for.
        auto [newerFuture, ownReply] = ask(newer, lateComes ? 30s : 5s);
        if (lateComes) {
          ASSERT_TRUE(give(late, lateReply));
          const bool sameAnswer = &late == &newer && late.named;
          EXPECT_EQ(newerFuture.isFinished(), sameAnswer);
        }
        ASSERT_TRUE(give(newer, ownReply));
        EXPECT_EQ(resultOf(newerFuture, 30s), answers[QLatin1String(newer.what)]);
      }
    }
  }
}

TEST(Receiver, ARequestWhileNotOpenIsRefusedAtOnceAndWritesNothing) {
  SilentPty pty;
  Receiver radio;
  radio.setDevice(pty.path());
  QSignalSpy errors(&radio, &Receiver::errorOccurred);

  struct Request {
    const char* what;
    std::function<std::optional<Error>()> call;
  };
  const Request requests[] = {
      {"radio ID", [&] { return failureOf(radio.requestRadioId()); }},
      {"tune", [&] { return failureOf(radio.tune(8)); }},
      {"mute", [&] { return failureOf(radio.setMuted(true)); }},
      {"command", [&] { return failureOf(radio.sendCommand(QStringLiteral("31"))); }},
  };
  for (const bool afterClose : {false, true}) {
    if (afterClose) {
      resultOf(radio.open());
      resultOf(radio.close());
    }
    errors.clear();
    for (const Request& r : requests) {
      const auto e = r.call();
      ASSERT_TRUE(e) << r.what;
      EXPECT_EQ(e->number(), Error::NotOpen) << r.what;
      EXPECT_EQ(e->description(), "The receiver is not open") << r.what;
    }
    ASSERT_TRUE(waitFor([&] { return errors.size() == int(std::size(requests)); }));
  }
  // Nothing went out: the first bytes the device sees are those of the next good command.
  resultOf(radio.open());
  resultOf(radio.sendCommand(QStringLiteral("31")));
  EXPECT_EQ(pty.read(7), QByteArray::fromHex("5AA5000131EDED"));

  // Requests made while an open is under way wait for it, and are cancelled if it fails:
  // one report each, and none of them is written.
  radio.setDevice(QStringLiteral("/dev/corvane-no-such-device"));
  errors.clear();
  auto open = radio.open();
  auto id = radio.requestRadioId();
  auto tuned = radio.tune(8);
  EXPECT_EQ(failureOf(open)->number(), Error::DeviceNotFound);
  EXPECT_EQ(failureOf(id)->number(), Error::RequestCancelled);
  EXPECT_EQ(failureOf(tuned)->number(), Error::RequestCancelled);
  ASSERT_TRUE(waitFor([&] { return errors.size() >= 3; }));
  EXPECT_EQ(errors.size(), 3);
}

// What waits is cancelled the same way by close() and by the destructor: reported once through
// errorOccurred; and a continuation never meets a Receiver half destroyed.
TEST(Receiver, CancellationsAreReportedAlikeAndContinuationsOutliveTheReceiver) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "closed");
    SilentPty pty;
    bool gone = false;
    std::vector<Error> reported;
    auto radio = std::make_unique<Receiver>();
    radio->setDevice(pty.path());
    resultOf(radio->open());
    QObject::connect(radio.get(), &QObject::destroyed, [&] { gone = true; });
    QObject::connect(radio.get(), &Receiver::errorOccurred,
                     [&](const Error& e) { reported.push_back(e); });
    std::optional<bool> goneWhenContinued;
    int number = 0;
    auto continued = radio->requestRadioId().onFailed([&](const Error& e) {
      goneWhenContinued = gone;
      number = e.number();
      return QString();
    });
    if (destroy)
      radio.reset();
    else
      resultOf(radio->close());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].number(), Error::RequestCancelled);
    EXPECT_EQ(reported[0].source(), "requestRadioId");
    ASSERT_TRUE(waitFor([&] { return goneWhenContinued.has_value(); }));
    EXPECT_EQ(number, Error::RequestCancelled);
    EXPECT_EQ(*goneWhenContinued, destroy);
  }
}

TEST(Receiver, ACallFromAnotherThreadIsRefused) {
  OpenOnSilentPty line;
  SilentPty& pty = line.pty;
  Receiver& radio = line.radio;
  QThread* owner = QThread::currentThread();
  QThread* reportedOn = nullptr;
  std::optional<Error> reported;
  QObject::connect(&radio, &Receiver::errorOccurred, [&](const Error& e) {
    reported = e;
    reportedOn = QThread::currentThread();
  });

  QFuture<QString> fromThere;
  std::unique_ptr<QThread> other(QThread::create([&] {
    fromThere = radio.requestRadioId();
    radio.setReplyTimeout(5);
  }));
  other->start();
  other->wait();
  ASSERT_TRUE(fromThere.isFinished());
  const auto refused = failureOf(fromThere);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->number(), Error::WrongThread);
  EXPECT_EQ(refused->source(), "requestRadioId");
  ASSERT_TRUE(waitFor([&] { return reported && reported->source() == "setReplyTimeout"; }));
  EXPECT_EQ(reported->number(), Error::WrongThread);
  EXPECT_EQ(reportedOn, owner);
  EXPECT_EQ(radio.replyTimeout(), Receiver::DefaultReplyTimeout);
  EXPECT_EQ(pty.read(1, 300ms), QByteArray());
}

TEST(Receiver, MovedToAnotherThreadItServesThatThread) {
  Simulator sim;
  Receiver radio;
  radio.setDevice(sim.link());
  resultOf(radio.open());
  QThread worker;
  worker.start();
  radio.moveToThread(&worker);

  // On its new thread: a request and its reply, then back home.
  QFuture<QString> id;
  QMetaObject::invokeMethod(
      &radio, [&] { id = radio.requestRadioId(); }, Qt::BlockingQueuedConnection);
  // Not the owner's thread any more, so this one may block.
  try {
    EXPECT_EQ(id.result(), "CV4R7Q2M");
  } catch (const Error& e) {
    ADD_FAILURE() << e.toString().toStdString();
  }
  QThread* home = QThread::currentThread();
  QMetaObject::invokeMethod(
      &radio, [&] { radio.moveToThread(home); }, Qt::BlockingQueuedConnection);
  worker.quit();
  worker.wait();
  EXPECT_EQ(resultOf(radio.requestRadioId()), "CV4R7Q2M");
}

TEST(Receiver, ABlockingWaitOnTheOwnersThreadFailsInsteadOfHanging) {
  OpenOnSilentPty line(100);
  Receiver& radio = line.radio;
  QElapsedTimer clock;
  clock.start();
  QFuture<QString> id = radio.requestRadioId();
  std::optional<Error> failed;
  try {
    id.waitForFinished();
    (void)id.result();
  } catch (const Error& e) {
    failed = e;
  }
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->number(), Error::OwnerThreadBlocked);
  EXPECT_LT(clock.elapsed(), 10000);
}

// What the receiver marks as not available is absent, never the -1 that marks it.
TEST(Receiver, ValuesMarkedNotAvailableAreAbsent) {
  OpenOnSilentPty line;
  SilentPty& pty = line.pty;
  Receiver& radio = line.radio;
  QSignalSpy times(&radio, &Receiver::monitoredSongTime);
  struct Case {
    const char* payload;  // a song time of channel 4: 180 s long, 60 s played
    bool duration, progress;
  };
  const Case cases[] = {
      {"D60400010100B4003C", true, true},
      {"D60400010000B4003C", true, false},
      {"D60400000100B4003C", false, true},
      {"D60400000000B4003C", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    times.clear();
    pty.write(frame(c.payload));
    ASSERT_TRUE(waitFor([&] { return times.size() == 1; }));
    const SongTime t = times[0][0].value<SongTime>();
    EXPECT_EQ(t.channel, 4);
    EXPECT_EQ(t.duration, c.duration ? std::optional<int>(180) : std::nullopt);
    EXPECT_EQ(t.elapsed, c.progress ? std::optional<int>(60) : std::nullopt);
    const bool both = c.duration && c.progress;
    EXPECT_EQ(t.remaining, both ? std::optional<int>(120) : std::nullopt);
    EXPECT_EQ(t.endTime.has_value(), both);
    EXPECT_EQ(t.endTimeValue().isValid(), both);
    EXPECT_EQ(radio.isSongTimeKnown(), both);
    EXPECT_EQ(radio.songLengthSeconds(), both ? 180 : 0);
  }
}

}  // namespace
}  // namespace corvane::qt::testing
