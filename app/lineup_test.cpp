// SPDX-License-Identifier: MIT
#include "app/lineup.h"

#include <gtest/gtest.h>

#include "app/radio_testing.h"
#include "qt/receiver.h"

namespace corvane::radio {
namespace {

// Checks Lineup against a simulated receiver and with hand-made channel data. PoweredReceiver
// opens a Receiver and powers it up in its constructor, waiting after each step, so that walk()
// gets a receiver that is already on. Answers arrive through callbacks, so the tests spin until a
// flag or count set there changes. Two tests walk the channels and look at the rows and the end
// signal; the last feeds update() directly, without a receiver.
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
  // Minus one means that no walk has ended yet. Zero would be a valid count, so the wait tests for
  // >= 0.
  int finished = -1;
  QObject::connect(&lineup, &Lineup::walkFinished, [&](int n) { finished = n; });
  lineup.walk(&receiver.radio);
  ASSERT_TRUE(spinUntil([&] { return finished >= 0; }));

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
  // Strictly rising numbers prove both the order and that no channel has two rows.
  for (int row = 1; row < lineup.rowCount(); ++row)
    EXPECT_LT(lineup.entries()[row - 1].number, lineup.entries()[row].number);

  // A second walk updates in place: no row is added twice.
  const int rows = lineup.rowCount();
  // Back to -1, or the wait below would end at once on the first walk's count.
  finished = -1;
  lineup.walk(&receiver.radio);
  ASSERT_TRUE(spinUntil([&] { return finished >= 0; }));
  EXPECT_EQ(lineup.rowCount(), rows);
}

TEST(Lineup, AWalkThatLosesTheReceiverEndsWithWhatItFound) {
  // The device closes after the greeting, the power-up reply and a few channel answers.
  Simulator sim({QStringLiteral("--hangup-after"), QStringLiteral("4")});
  PoweredReceiver receiver(sim.link());
  Lineup lineup;
  bool finished = false;
  QObject::connect(&lineup, &Lineup::walkFinished, [&] { finished = true; });
  lineup.walk(&receiver.radio);
  ASSERT_TRUE(spinUntil([&] { return finished; }, 20'000));
  EXPECT_FALSE(lineup.isWalking());
  // Four messages less the greeting and the power-up reply leave two channel answers, hence two
  // rows at most.
  EXPECT_LE(lineup.rowCount(), 2);
}

TEST(Lineup, ShortLabelsDoNotCutALongerTextOfTheSameSong) {
  Lineup lineup;
  ChannelInfo info;
  info.channel = 8;
  info.artist = QStringLiteral("The Pine Hollow Band");
  info.title = QStringLiteral("Two Lanes to Amarillo");
  lineup.update(info);
  // Both texts are now beginnings of the stored ones, which marks them as the same song cut short.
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

}  // namespace
}  // namespace corvane::radio
