// SPDX-License-Identifier: MIT
#include "app/lineup.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QTemporaryDir>
#include <cmath>

#include "app/radio_testing.h"
#include "qt/receiver.h"

namespace corvane::radio {
namespace {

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
  for (int row = 1; row < lineup.rowCount(); ++row)
    EXPECT_LT(lineup.entries()[row - 1].number, lineup.entries()[row].number);

  // A second walk updates in place: no row is added twice.
  const int rows = lineup.rowCount();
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

}  // namespace
}  // namespace corvane::radio

namespace corvane::radio {
namespace {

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

// Rows of channels the receiver refused are set apart, yet readable: text at a contrast of
// at least 4.5:1 on the list's background, in light, dark and low-contrast palettes alike.
TEST(Lineup, RefusedChannelsReadAtTextContrastInEveryPalette) {
  app();
  const auto luminance = [](const QColor& c) {
    const auto lin = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
  };
  const auto contrast = [&](const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  };
  struct Case {
    const char* name;
    QColor text, base, disabledText;
  };
  const Case cases[] = {
      {"light", Qt::black, Qt::white, QColor(0xbe, 0xbe, 0xbe)},
      {"dark", QColor(0xe8, 0xe8, 0xe8), QColor(0x1e, 0x1e, 0x20), QColor(0x80, 0x80, 0x80)},
      {"grey on grey", QColor(0x30, 0x30, 0x30), QColor(0xd0, 0xd0, 0xd0),
       QColor(0xa0, 0xa0, 0xa0)},
  };
  const QPalette was = QGuiApplication::palette();
  Lineup lineup;
  ChannelInfo info;
  info.channel = 140;
  info.name = QStringLiteral("Stage Left Live");
  lineup.update(info);
  lineup.setRefused(140, QStringLiteral("Not subscribed"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPalette p;
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::Disabled, QPalette::Text, c.disabledText);
    QGuiApplication::setPalette(p);
    for (int column = 0; column < Lineup::ColumnCount; ++column) {
      const QColor shown = lineup.index(0, column).data(Qt::ForegroundRole).value<QBrush>().color();
      EXPECT_GE(contrast(shown, c.base), 4.5) << shown.name().toStdString();
      EXPECT_NE(shown, c.text) << "not set apart";
    }
  }
  QGuiApplication::setPalette(was);
}

}  // namespace
}  // namespace corvane::radio
