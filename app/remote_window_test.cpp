// SPDX-License-Identifier: MIT
// The window on a receiver that a real corvane-remote shares: where the status bar says it is,
// for each form of device, and an address typed into the device field.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/port_picker.h"
#include "app/radio_testing.h"
#include "app/radio_window.h"
#include "qt/receiver.h"
#include "remote/remote_testing.h"

namespace corvane::radio {
namespace {

using remote::testing::RemoteUnderTest;
using remote::testing::writeFile;

const QByteArray kToken = "a token long enough to pass";

struct Status {
  QLabel* state;
  QLabel* place;
};

Status statusOf(RadioWindow& window) {
  return {window.findChild<QLabel*>(QStringLiteral("connectionState")),
          window.findChild<QLabel*>(QStringLiteral("receiverPlace"))};
}

// The status bar says where the receiver is whenever it is not on a port of this computer's
// own: on the network by its host, on the remote's local socket as shared here.
TEST(RemoteRadioWindow, TheStatusBarSaysWhereTheReceiverIs) {
  app();
  QTemporaryDir dir;
  const QString socket = dir.filePath(QStringLiteral("remote.sock"));
  RemoteUnderTest remote({QStringLiteral("--token-file"), writeFile(dir, "token", kToken),
                          QStringLiteral("--socket"), socket});
  Simulator own;
  struct Case {
    const char* form;
    QString device;
    const char* place;  // nullptr: nothing shown
  } cases[] = {
      {"a serial device of this computer's own", own.link(), nullptr},
      {"the remote's local socket", QStringLiteral("unix:") + socket, "shared on this computer"},
      {"the remote on the network", QStringLiteral("ws://127.0.0.1:%1").arg(remote.port()),
       "on 127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    RadioWindow window;
    window.setRemoteFiles(dir.filePath(QStringLiteral("token")), {});
    window.show();
    const Status status = statusOf(window);
    ASSERT_TRUE(status.state && status.place);
    auto* radio = window.findChild<Receiver*>();
    ASSERT_NE(radio, nullptr);
    window.connectTo(c.device);
    ASSERT_TRUE(spinUntil([&] { return radio->connectionState() == Receiver::Open; }))
        << status.state->text().toStdString();
    EXPECT_TRUE(status.state->text().startsWith(QStringLiteral("Connected")))
        << status.state->text().toStdString();
    EXPECT_EQ(status.place->isVisible(), c.place != nullptr) << status.place->text().toStdString();
    if (c.place) {
      EXPECT_EQ(status.place->text(), QString::fromLatin1(c.place));
    }
  }
}

// An address typed into the device field, confirmed with Enter, connects to that remote.
TEST(RemoteRadioWindow, TheDeviceFieldTakesATypedAddress) {
  app();
  QTemporaryDir dir;
  RemoteUnderTest remote;
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  RadioWindow window;
  window.show();
  auto* picker = window.findChild<PortPicker*>();
  ASSERT_TRUE(picker && picker->lineEdit());
  auto* radio = window.findChild<Receiver*>();
  const QString address = QStringLiteral("ws://127.0.0.1:%1").arg(remote.port());
  picker->lineEdit()->setFocus();
  picker->lineEdit()->clear();  // of the device an earlier test remembered
  QTest::keyClicks(picker->lineEdit(), address);
  QTest::keyClick(picker->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return radio->connectionState() == Receiver::Open; }))
      << radio->device().toStdString() << " / " << picker->device().toStdString() << " / "
      << statusOf(window).state->text().toStdString();
  EXPECT_EQ(radio->device(), address);
  EXPECT_EQ(statusOf(window).place->text(), QStringLiteral("on 127.0.0.1"));
}

}  // namespace
}  // namespace corvane::radio
