// SPDX-License-Identifier: MIT
// Receiver::availableDevices() on a staged /dev of real pseudo-terminals: the by-id link and
// the holder of each, whichever way it is held.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "qt/receiver.h"
#include "qt/receiver_testing.h"

namespace corvane::qt::testing {
namespace {

using Receiver = corvane::Receiver;

// Matches on the path exactly; when no entry has it, the default DeviceInfo comes back, which the
// caller catches with isNull().
DeviceInfo named(const QList<DeviceInfo>& list, const QString& path) {
  for (const DeviceInfo& d : list)
    if (d.path() == path) return d;
  return {};
}

TEST(AvailableDevices, ListEachDeviceWithItsByIdLinkAndItsHolder) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("dev/serial/by-id")));
  qputenv("CORVANE_TESTING_DEVICE_ROOT", QFile::encodeName(root.path()));
  enum Holder { Flock, ExclusiveMode, ThisProcess, Nobody };
  struct Case {
    const char* name;
    Holder holder;
  };
  // Held as pyserial's exclusive=True holds it, as a terminal on QSerialPort does (the
  // kernel's exclusive mode), by a Receiver of this process, and not at all.
  const Case cases[] = {{"ttyUSB0", Flock},
                        {"ttyUSB1", ExclusiveMode},
                        {"ttyUSB2", ThisProcess},
                        {"ttyUSB3", Nobody}};
  // Declared before the holders and the Receiver so that it is destroyed after them: each
  // pseudo-terminal outlives whatever holds it.
  std::vector<std::unique_ptr<SilentPty>> ptys;
  std::vector<qint64> holderPids;
  std::vector<std::unique_ptr<QProcess>> holders;
  Receiver ours;
  for (const Case& c : cases) {
    ptys.push_back(std::make_unique<SilentPty>());
    const QString staged = root.filePath(QStringLiteral("dev/") + c.name);
    ASSERT_TRUE(QFile::link(ptys.back()->path(), staged));
    // Stays 0 for the device nobody holds, which is also the holderPid() expected of it.
    qint64 pid = 0;
    if (c.holder == Flock || c.holder == ExclusiveMode) {
      auto holder = std::make_unique<QProcess>();
      // The helper opens the terminal by its real path, not by the staged link, so the listing has
      // to follow the link to find this holder.
      QStringList args{ptys.back()->path()};
      if (c.holder == Flock) args.prepend(QStringLiteral("--flock"));
      holder->start(QStringLiteral(CORVANE_PORT_HOLDER), args);
      // Wait for the helper's "held" line before going on; listing earlier would race with its
      // taking the device.
      ASSERT_TRUE(holder->waitForReadyRead(30000)) << "the holder did not start";
      ASSERT_EQ(holder->readLine().trimmed(), "held");
      pid = holder->processId();
      holders.push_back(std::move(holder));
    } else if (c.holder == ThisProcess) {
      ours.setDevice(staged);
      resultOf(ours.open(), 30s);
      pid = ::getpid();
    }
    // Pushed for every case, held or not, so that holderPids[i] belongs to cases[i].
    holderPids.push_back(pid);
  }
  const QString link = root.filePath(QStringLiteral("dev/serial/by-id/usb-Corvane_Test-if00"));
  ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("dev/ttyUSB0")), link));

  const QList<DeviceInfo> list = Receiver::availableDevices();
  // Unset before the first check on the list, since a failed ASSERT returns at once and would
  // leave the variable set for later tests.
  qunsetenv("CORVANE_TESTING_DEVICE_ROOT");
  // Four, not five: the by-id link is a second name for ttyUSB0, not another device.
  ASSERT_EQ(list.size(), 4);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const DeviceInfo d = named(list, root.filePath(QStringLiteral("dev/") + c.name));
    ASSERT_FALSE(d.isNull());
    EXPECT_FALSE(d.isShared());
    EXPECT_EQ(d.isInUse(), c.holder != Nobody);
    EXPECT_EQ(d.holderPid(), holderPids[i]);
    if (c.holder == Flock || c.holder == ExclusiveMode) {
      // A prefix of 14 characters, because Linux cuts a process's short name to 15.
      EXPECT_TRUE(d.holderProgram().startsWith("corvane_port_h"))
          << d.holderProgram().toStdString();
    }
    EXPECT_EQ(d.byIdPath(), i == 0 ? link : QString());
    // device() prefers the by-id link: ttyUSB0 gives the link, the other three their plain path.
    EXPECT_EQ(d.device(), i == 0 ? link : d.path());
  }
  for (auto& holder : holders) {
    // End of input is the helper's cue to let go and exit; a QProcess destroyed while still
    // running kills its child.
    holder->closeWriteChannel();
    holder->waitForFinished(30000);
  }
}

}  // namespace
}  // namespace corvane::qt::testing
