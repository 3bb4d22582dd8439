// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>

#include "app/radio_testing.h"
#include "app/radio_window.h"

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

}  // namespace
}  // namespace corvane::radio
