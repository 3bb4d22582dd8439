// SPDX-License-Identifier: MIT
// corvane::Receiver against the real simulator and a silent pseudo-terminal.
#include "qt/receiver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <span>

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

  const ChannelInfo info = resultOf(radio.channelInfo(8));
  EXPECT_EQ(info.channel, 8);
  EXPECT_EQ(info.name, "Backroad Country");
  EXPECT_EQ(info.genre, "Country");
  EXPECT_TRUE(info.artist && !info.artist->isEmpty());
  EXPECT_EQ(resultOf(radio.channelInfo(8, true)).channel, 12);

  const ExtendedChannelInfo extended = resultOf(radio.extendedChannelInfo(8));
  ASSERT_TRUE(extended.artist);
  EXPECT_TRUE(extended.artist->startsWith(*info.artist)) << extended.artist->toStdString();

  EXPECT_EQ(resultOf(radio.requestRadioId()), "CV4R7Q2M");
  EXPECT_EQ(radio.radioId(), "CV4R7Q2M");
  EXPECT_TRUE(resultOf(radio.chipsetInfo()).cbmVersion);
  const SignalQuality quality = resultOf(radio.requestSignalQuality());
  EXPECT_TRUE(quality.valid);
  EXPECT_FALSE(quality.signalStatus.isEmpty());
  EXPECT_TRUE(waitFor([&] { return radio.signalQuality() == quality; }));

  EXPECT_TRUE(resultOf(radio.setMuted(true)));
  EXPECT_TRUE(waitFor([&] { return radio.isMuted(); }));
  EXPECT_FALSE(resultOf(radio.setMuted(false)));

  EXPECT_EQ(resultOf(radio.monitor(8)), 8);
  // Worked out by the control from what it stored, with no command written.
  const ProgressInfo progress = resultOf(radio.progressInformation());
  EXPECT_EQ(progress.currentTime.size(), 8) << progress.currentTime.toStdString();
  resultOf(radio.powerDown());
  EXPECT_FALSE(radio.isPowered());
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
  const int elapsed = radio.songElapsedSeconds();
  EXPECT_GE(radio.songRemainingSeconds(), 0);
  EXPECT_GE(radio.songProgressPercent(), 0.0);
  EXPECT_LE(radio.songProgressPercent(), 100.0);
  // Worked out from the clock between reports.
  EXPECT_TRUE(waitFor([&] { return radio.songElapsedSeconds() > elapsed; }, 5s));
}

TEST(Receiver, ADeadlineThatPassesFailsTheRequest) {
  SilentPty pty;
  Receiver radio;
  radio.setDevice(pty.path());
  radio.setReplyTimeout(150);
  resultOf(radio.open());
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

  radio.setDevice(pty.path());
  resultOf(radio.open());
  struct Bad {
    const char* what;
    std::function<std::optional<Error>()> call;
  };
  const Bad bad[] = {
      {"channel 256", [&] { return failureOf(radio.tune(256)); }},
      {"channel -1", [&] { return failureOf(radio.channelInfo(-1)); }},
      {"option 300", [&] { return failureOf(radio.tune(8, 300)); }},
      {"label size", [&] { return failureOf(radio.powerUp(256)); }},
      {"monitor 999", [&] { return failureOf(radio.monitor(999)); }},
      {"bad hex", [&] { return failureOf(radio.sendCommand(QStringLiteral("31 GG"))); }},
      {"byte 100", [&] { return failureOf(radio.sendCommand(QStringLiteral("100"))); }},
      {"no hex", [&] { return failureOf(radio.sendCommand(QStringLiteral("  "))); }},
  };
  for (const Bad& b : bad) {
    const auto e = b.call();
    ASSERT_TRUE(e) << b.what;
    EXPECT_EQ(e->number(), Error::InvalidArgument) << b.what;
  }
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

  const int expected = 2 + int(std::size(bad)) + 1;  // closed, missing, the bad, unknown
  EXPECT_GE(errors.size(), expected);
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
  QSignalSpy poweredOn(&radio, &Receiver::poweredOn);
  QSignalSpy tuned(&radio, &Receiver::tuned);
  QSignalSpy monitoring(&radio, &Receiver::monitoringStarted);
  states.clear();

  sim->unplug();
  ASSERT_TRUE(waitFor([&] { return radio.connectionState() == Receiver::Reconnecting; }));
  ASSERT_GE(states.size(), 2);
  EXPECT_EQ(states[0][0].value<Receiver::ConnectionState>(), Receiver::Lost);
  EXPECT_EQ(states[1][0].value<Receiver::ConnectionState>(), Receiver::Reconnecting);
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const QList<QVariant>& args) {
    const Error e = args[0].value<Error>();
    return e.number() == 8012 && e.source() == "OnComm";
  }));

  sim = std::make_unique<Simulator>(QStringList{}, link);
  ASSERT_TRUE(waitFor([&] { return radio.connectionState() == Receiver::Open; }));
  ASSERT_TRUE(waitFor(
      [&] { return poweredOn.size() == 1 && tuned.size() == 1 && monitoring.size() == 1; }));
  EXPECT_EQ(tuned[0][0].value<TuneReply>().channel, 12);
  EXPECT_EQ(monitoring[0][0].toInt(), 12);
  EXPECT_TRUE(waitFor([&] { return radio.channel() == 12 && !radio.channelName().isEmpty(); }));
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

TEST(Receiver, AReceiveOverflowIsReportedAndRecovered) {
  SilentPty pty;
  Receiver radio;
  radio.setDevice(pty.path());
  radio.setAutoReconnect(true);
  QSignalSpy errors(&radio, &Receiver::errorOccurred);
  QSignalSpy states(&radio, &Receiver::connectionStateChanged);
  resultOf(radio.open());
  states.clear();

  Gate gate;
  auto held = radio.runOnControlThread([&gate](Component*) { gate.wait(); });
  // A pseudo-terminal never loses a byte: the serial component's line-loss seam, inside the
  // loaded control library, says the line lost some of what arrives while the control waits.
  void* library = dlopen("libCorvane.so.0", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << dlerror();
  auto addLineLosses = reinterpret_cast<void (*)(uint64_t, uint64_t)>(
      dlsym(library, "corvane_testing_add_line_losses"));
  ASSERT_NE(addLineLosses, nullptr) << dlerror();
  addLineLosses(1, 0);
  dlclose(library);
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

// Counts, on the control's thread, the raw events it is given.
class CountingSink : public EventSink {
 public:
  void onEvent(int32_t id, std::span<Variant* const>) override {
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

}  // namespace
}  // namespace corvane::qt::testing
