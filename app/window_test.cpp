// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include "app/radio_window.h"
#include "app/test_support.h"
#include "qt/receiver.h"

namespace corvane::radio {
namespace {

// Closing the window while the channel walk waits for the receiver: the requests cancelled
// as the receiver goes must not reach a window that is half gone.
TEST(RadioWindow, ClosesWhileTheChannelWalkWaitsForTheReceiver) {
  Simulator sim({QStringLiteral("--pace"), QStringLiteral("real")});
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  for (int round = 0; round < 3; ++round) {
    auto* window = new RadioWindow;
    window->connectTo(sim.link());
    window->powerOn();
    auto* status = window->findChild<QLabel*>(QStringLiteral("listStatus"));
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(spinUntil([&] { return status->text().startsWith(QStringLiteral("Finding")); }));
    delete window;
  }
}

// Tuned and monitored by another hand (the receiver's own API, not the window), a channel's
// song times are not those of the song the window follows, whose time it has not asked for:
// they must not move its progress bar.
TEST(RadioWindow, SongTimesOfAChannelTheWindowDoesNotMonitorDoNotMoveTheProgress) {
  Simulator sim({QStringLiteral("--time-every"), QStringLiteral("0.2")});
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  RadioWindow window;
  auto* radio = window.findChild<Receiver*>();
  auto* bar = window.findChild<QProgressBar*>(QStringLiteral("songProgress"));
  auto* elapsed = window.findChild<QLabel*>(QStringLiteral("songElapsed"));
  ASSERT_TRUE(radio && bar && elapsed);
  window.connectTo(sim.link());
  window.powerOn();
  ASSERT_TRUE(spinUntil([&] { return radio->isPowered(); }));
  window.tune(8);
  ASSERT_TRUE(spinUntil([&] { return bar->isEnabled() && bar->value() > 0; }));

  radio->tune(12);
  radio->monitor(12);
  ASSERT_TRUE(spinUntil([&] { return radio->channel() == 12; }));
  int stale = 0;
  QObject::connect(radio, &Receiver::monitoredSongTime, &window, [&](const SongTime& time) {
    if (time.channel == 12 && radio->channel() == 12) ++stale;
  });
  ASSERT_TRUE(spinUntil([&] { return stale >= 5; }));
  EXPECT_EQ(bar->value(), 0);
  EXPECT_FALSE(bar->isEnabled());
  EXPECT_EQ(elapsed->text(), QStringLiteral("–:––"));
}

}  // namespace
}  // namespace corvane::radio
