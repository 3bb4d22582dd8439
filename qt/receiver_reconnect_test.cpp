// SPDX-License-Identifier: MIT
// Reconnecting to a device that another program takes first: the Receiver keeps trying, and
// says why the device that came back does not open, naming the program that has it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

#include "qt/receiver.h"
#include "qt/receiver_testing.h"

namespace corvane::qt::testing {
namespace {

using Receiver = corvane::Receiver;

TEST(ReceiverReconnect, ADeviceTakenInExclusiveModeMeanwhileIsToldOnceNamingItsHolder) {
  QTemporaryDir dir;
  const QString link = dir.filePath(QStringLiteral("xm"));
  auto sim = std::make_unique<Simulator>(QStringList{}, link);
  Receiver radio;
  radio.setDevice(link);
  radio.setAutoReconnect(true);
  resultOf(radio.open());
  sim->unplug();
  ASSERT_TRUE(waitFor([&] { return radio.connectionState() == Receiver::Reconnecting; }, 30s));

  // The receiver comes back on another name, and a serial terminal on QSerialPort (which
  // sets the kernel's exclusive mode) takes it before the name the Receiver watches appears.
  Simulator back(QStringList{}, dir.filePath(QStringLiteral("other")));
  const QString device = QFileInfo(back.link()).symLinkTarget();
  QProcess holder;
  holder.start(QStringLiteral(CORVANE_PORT_HOLDER), {device});
  ASSERT_TRUE(holder.waitForReadyRead(30000)) << "the holder did not start";
  ASSERT_EQ(holder.readLine().trimmed(), "held");
  QSignalSpy errors(&radio, &Receiver::errorOccurred);
  ASSERT_TRUE(QFile::link(device, link));

  ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }, 30s)) << "nothing says why";
  const Error why = errors[0][0].value<Error>();
  EXPECT_EQ(why.number(), 8013) << why.toString().toStdString();
  EXPECT_TRUE(
      why.description().contains(QStringLiteral("in use by process %1").arg(holder.processId())))
      << why.toString().toStdString();
  EXPECT_TRUE(why.description().contains(QStringLiteral("which holds it in exclusive mode")))
      << why.toString().toStdString();
  EXPECT_EQ(radio.connectionState(), Receiver::Reconnecting);
  holder.closeWriteChannel();
  holder.waitForFinished(30000);
}

}  // namespace
}  // namespace corvane::qt::testing
