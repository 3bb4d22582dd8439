// SPDX-License-Identifier: MIT
// The port picker on the offscreen platform: it offers what Receiver::availableDevices()
// finds, here on a staged /dev: a pseudo-terminal by its by-id link, with the program that
// holds it, and a corvane-remote's local socket as the receiver shared on this computer.
#include "app/port_picker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <algorithm>

#include "app/radio_testing.h"

namespace corvane::radio {
namespace {

TEST(PortPicker, OffersEachDeviceWithItsHolderAndTheSharedReceiver) {
  app();
  QTemporaryDir root;
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("dev/serial/by-id")));
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("run/corvane")));
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const QString pty = QString::fromLocal8Bit(::ptsname(master));
  const QString staged = root.filePath(QStringLiteral("dev/ttyUSB0"));
  const QString link = root.filePath(QStringLiteral("dev/serial/by-id/usb-Corvane_Receiver-if00"));
  ASSERT_TRUE(QFile::link(pty, staged));
  ASSERT_TRUE(QFile::link(staged, link));
  QProcess holder;
  holder.start(QStringLiteral(CORVANE_PORT_HOLDER), {QStringLiteral("--flock"), pty});
  ASSERT_TRUE(holder.waitForReadyRead(30000)) << "the holder did not start";
  ASSERT_EQ(holder.readLine().trimmed(), "held");
  // A corvane-remote's socket, as far as the list can tell: one that takes connections.
  const QString socketPath = root.filePath(QStringLiteral("run/corvane/remote.sock"));
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(socketPath);
  ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
  std::copy(name.begin(), name.end(), address.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  qputenv("CORVANE_TESTING_DEVICE_ROOT", QFile::encodeName(root.path()));
  qunsetenv("XDG_RUNTIME_DIR");
  PortPicker picker;
  picker.show();
  QStringList shown;
  for (int i = 0; i < picker.count(); ++i) shown << picker.itemText(i);
  qunsetenv("CORVANE_TESTING_DEVICE_ROOT");
  ASSERT_EQ(shown.size(), 2) << shown.join('\n').toStdString();
  EXPECT_TRUE(shown[0].startsWith(link)) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains(QStringLiteral("in use by corvane_port_h")))
      << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains(QStringLiteral("process %1").arg(holder.processId())))
      << shown[0].toStdString();
  EXPECT_TRUE(shown[1].startsWith(QStringLiteral("unix:") + socketPath)) << shown[1].toStdString();
  EXPECT_TRUE(shown[1].contains(QStringLiteral("shared on this computer")))
      << shown[1].toStdString();

  // Picking one chooses what a Receiver opens: the link, and the socket as unix:PATH.
  QStringList chosen;
  QObject::connect(&picker, &PortPicker::deviceChosen,
                   [&](const QString& device) { chosen << device; });
  for (int i = 0; i < 2; ++i) emit picker.activated(i);
  EXPECT_EQ(chosen, (QStringList{link, QStringLiteral("unix:") + socketPath}));

  holder.closeWriteChannel();
  holder.waitForFinished(30000);
  ::close(listener);
  ::close(master);
}

}  // namespace
}  // namespace corvane::radio
