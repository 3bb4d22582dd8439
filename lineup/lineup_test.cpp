// SPDX-License-Identifier: MIT
#include "lineup/lineup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "qt/receiver.h"
#include "qt/receiver_testing.h"

namespace corvane::lineup {
namespace {

using qt::testing::Simulator;

// Qt Core alone, what corvane-mqtt and corvane-remote have, made before any test's Receiver.
class CoreApplication : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[13] = "lineup_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
};
[[maybe_unused]] ::testing::Environment* const application =
    ::testing::AddGlobalTestEnvironment(new CoreApplication);

bool spinUntil(const std::function<bool()>& done, int timeoutMs = 30'000) {
  return qt::testing::waitFor(done, std::chrono::milliseconds(timeoutMs));
}

struct PoweredReceiver {
  explicit PoweredReceiver(const QString& device) {
    radio.setDevice(device);
    bool open = false, powered = false;
    radio.open().then([&] { open = true; });
    EXPECT_TRUE(spinUntil([&] { return open; }));
    radio.powerUp().then([&](const PowerUpReply&) { powered = true; });
    EXPECT_TRUE(spinUntil([&] { return powered; }));
  }
  Receiver radio;
};

TEST(Lineup, AWalkFindsEveryChannelOnceInOrder) {
  Simulator sim;
  PoweredReceiver receiver(sim.link());
  Lineup lineup;
  int finished = -1, walks = 0;
  QObject::connect(&lineup, &Lineup::walkFinished, [&](int n) {
    finished = n;
    ++walks;
  });
  lineup.walk(&receiver.radio);
  ASSERT_TRUE(spinUntil([&] { return finished >= 0; }));
  // Once a walk: its end and the news of another line-up are one.
  EXPECT_EQ(walks, 1);

  // The channels of the simulator's line-up, with their names and genres.
  ASSERT_GE(lineup.rowCount(), 4);
  EXPECT_EQ(finished, lineup.rowCount());
  const auto* country = lineup.entry(8);
  ASSERT_NE(country, nullptr);
  EXPECT_EQ(country->name, QStringLiteral("Backroad Country"));
  EXPECT_EQ(country->genre, QStringLiteral("Country"));
  EXPECT_FALSE(lineup.data(lineup.index(lineup.rowOf(8), Lineup::PlayingColumn), Qt::DisplayRole)
                   .toString()
                   .isEmpty());
  for (int row = 1; row < lineup.rowCount(); ++row)
    EXPECT_LT(lineup.entries()[row - 1].number, lineup.entries()[row].number);

  // A second walk updates in place: no row is added twice.
  const int rows = lineup.rowCount();
  finished = -1;
  lineup.walk(&receiver.radio);
  ASSERT_TRUE(spinUntil([&] { return finished >= 0; }));
  EXPECT_EQ(lineup.rowCount(), rows);
  EXPECT_EQ(walks, 2);
}

// On a device of its own the Receiver walks: callers during one walk share it, each getting the
// whole line-up in channel order; and the signal it watches is asked for at its pace.
TEST(ReceiverOfItsOwn, CallersShareOneWalkAndTheSignalIsAskedAtItsPace) {
  Simulator sim;
  PoweredReceiver receiver(sim.link());
  int steps = 0, signalAsks = 0;
  QObject::connect(&receiver.radio, &Receiver::sending, [&](const QByteArray& bytes) {
    const QByteArray hex = bytes.toHex(' ').toUpper();
    if (hex.startsWith("5A A5 00 04 25 09")) ++steps;
    if (hex == "5A A5 00 01 43 ED ED") ++signalAsks;
  });
  QList<QList<ChannelInfo>> told;
  QObject::connect(&receiver.radio, &Receiver::lineupChanged,
                   [&](const QList<ChannelInfo>& channels) { told.push_back(channels); });
  QFuture<QList<ChannelInfo>> first = receiver.radio.lineup();
  QFuture<QList<ChannelInfo>> second = receiver.radio.lineup();
  ASSERT_TRUE(spinUntil([&] { return first.isFinished() && second.isFinished(); }));
  const QList<ChannelInfo> channels = first.result();
  ASSERT_GE(channels.size(), 4);
  for (qsizetype i = 1; i < channels.size(); ++i)
    EXPECT_LT(channels[i - 1].channel, channels[i].channel);
  EXPECT_EQ(second.result().size(), channels.size());
  EXPECT_EQ(steps, channels.size() + 1);
  ASSERT_EQ(told.size(), 1);
  EXPECT_EQ(told.front().size(), channels.size());
  // The same line-up again is no news.
  QFuture<QList<ChannelInfo>> again = receiver.radio.lineup();
  ASSERT_TRUE(spinUntil([&] { return again.isFinished(); }));
  EXPECT_EQ(told.size(), 1);

  QElapsedTimer clock;
  clock.start();
  receiver.radio.watchSignalQuality(std::chrono::seconds(1));
  EXPECT_EQ(receiver.radio.signalQualityInterval(), std::chrono::seconds(1));
  ASSERT_TRUE(spinUntil([&] { return signalAsks >= 3; }));
  // One at once, then one a second at most; Qt's coarse timers may fire 5 % early.
  EXPECT_LE(signalAsks, clock.elapsed() / 950 + 1);
  receiver.radio.watchSignalQuality({});
  const int asked = signalAsks;
  // Powered down and unwatched: nothing more is asked.
  bool down = false;
  receiver.radio.powerDown().then([&] { down = true; });
  ASSERT_TRUE(spinUntil([&] { return down; }));
  receiver.radio.watchSignalQuality(std::chrono::seconds(1));
  QFuture<SignalQuality> marker = receiver.radio.requestSignalQuality();
  ASSERT_TRUE(spinUntil([&] { return marker.isFinished(); }));
  EXPECT_EQ(signalAsks, asked + 1);  // only the marker's own
}

TEST(Lineup, AWalkThatLosesTheReceiverEndsWithWhatItFound) {
  // The device closes after the greeting, the power-up reply and a few channel answers.
  Simulator sim({QStringLiteral("--hangup-after"), QStringLiteral("4")});
  PoweredReceiver receiver(sim.link());
  Lineup lineup;
  bool finished = false;
  QObject::connect(&lineup, &Lineup::walkFinished, [&] { finished = true; });
  lineup.walk(&receiver.radio);
  ASSERT_TRUE(spinUntil([&] { return finished; }, 30'000));
  EXPECT_FALSE(lineup.isWalking());
  EXPECT_LE(lineup.rowCount(), 2);
}

TEST(Lineup, ShortLabelsDoNotCutALongerTextOfTheSameSong) {
  Lineup lineup;
  ChannelInfo info;
  info.channel = 8;
  info.artist = QStringLiteral("The Pine Hollow Band");
  info.title = QStringLiteral("Two Lanes to Amarillo");
  lineup.update(info);
  info.artist = QStringLiteral("The Pine Hollow B");
  info.title = QStringLiteral("Two Lanes to Ama");
  lineup.update(info);
  EXPECT_EQ(lineup.entry(8)->title, QStringLiteral("Two Lanes to Amarillo"));
  // The next song replaces it.
  info.artist = QStringLiteral("Callie Jo Brandt");
  info.title = QStringLiteral("Porch Light On");
  lineup.update(info);
  EXPECT_EQ(lineup.entry(8)->title, QStringLiteral("Porch Light On"));
}

// The line-up of the last run is the list at start; the walk then corrects it in place:
// names as the receiver has them now, and a channel it no longer carries gone.
TEST(Lineup, TheLineupKeptFromTheLastRunIsCorrectedByTheNextWalk) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("lineup.json"));
  {
    Lineup earlier;
    for (const auto& [number, name] :
         {std::pair{8, "Old Country Name"}, std::pair{12, "Circuit Pop"}, std::pair{200, "Gone"}}) {
      ChannelInfo info;
      info.channel = number;
      info.name = QString::fromUtf8(name);
      info.genre = QStringLiteral("Genre");
      earlier.update(info);
    }
    ASSERT_TRUE(earlier.save(path));
  }
  Lineup lineup;
  ASSERT_TRUE(lineup.load(path));
  ASSERT_EQ(lineup.rowCount(), 3);
  EXPECT_EQ(lineup.entry(8)->name, QStringLiteral("Old Country Name"));

  Simulator sim;
  PoweredReceiver receiver(sim.link());
  bool finished = false;
  QObject::connect(&lineup, &Lineup::walkFinished, [&] { finished = true; });
  lineup.walk(&receiver.radio);
  ASSERT_TRUE(spinUntil([&] { return finished; }));
  EXPECT_EQ(lineup.entry(200), nullptr);
  ASSERT_NE(lineup.entry(8), nullptr);
  EXPECT_EQ(lineup.entry(8)->name, QStringLiteral("Backroad Country"));
  EXPECT_NE(lineup.entry(140), nullptr);

  // Long labels for the channels asked for, the first one first.
  QList<int> answered;
  QObject::connect(&lineup, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from) {
    answered.push_back(lineup.entries()[from.row()].number);
  });
  lineup.fetchExtended(&receiver.radio, {26, 8});
  ASSERT_TRUE(spinUntil([&] { return answered.contains(8); }));
  EXPECT_EQ(answered.front(), 26);
  // Nothing is asked again for a song whose long labels are known.
  lineup.fetchExtended(&receiver.radio, {26, 8});
  EXPECT_FALSE(lineup.isFetching());

  // A file that is not a line-up leaves the list as it is.
  QFile junk(path);
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("{\"version\": 99}");
  junk.close();
  EXPECT_FALSE(lineup.load(path));
  EXPECT_NE(lineup.entry(8), nullptr);
}

}  // namespace
}  // namespace corvane::lineup
