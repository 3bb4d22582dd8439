// SPDX-License-Identifier: MIT
// The wire tap through the real serial component on a pseudo-terminal: the trace a person
// turns on with a logging rule, and the capture CORVANE_CAPTURE names.
#include "comm/wire_tap.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QLoggingCategory>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <vector>

#include "comm/capture_format.h"
#include "comm/mscomm.h"
#include "tests/support/pty_peer.h"
#include "tests/support/qt_app.h"

namespace corvane {
namespace {

using testing::PtyPeer;
using testing::spinUntil;

// A Qt message handler is a plain function and cannot capture the fixture, so it finds the running
// test's messages through this pointer, set in SetUp and null again after TearDown.
std::vector<QString>* traced = nullptr;

// Stands in for the previous handler for every category while installed, so messages of other
// categories are dropped, not printed.
void keepWireMessages(QtMsgType, const QMessageLogContext& context, const QString& message) {
  if (traced && context.category && QByteArray(context.category) == "corvane.wire")
    traced->push_back(message);
}

class WireTapOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    traced = &messages;
    previous = qInstallMessageHandler(keepWireMessages);
    comm->setCommPort(peer.port());
    comm->setRThreshold(1);
    comm->setInputLen(0);
    // Each receive event appends whatever input() hands over. The tests look at the total, so it
    // does not matter how many events carry the bytes.
    comm->setOnComm([this] {
      if (comm->commEvent() == comEvent::kReceive) received += comm->input();
    });
  }
  void TearDown() override {
    // The component goes first, while the handler and the members its callback uses still exist:
    // received and messages are declared after comm, so plain member destruction would end them
    // before it.
    comm.reset();
    qInstallMessageHandler(previous);
    // Filter rules and the environment hold for the whole process and would carry over into the
    // next test.
    QLoggingCategory::setFilterRules("");
    traced = nullptr;
    ::unsetenv("CORVANE_CAPTURE");
  }

  // Sends and receives one exchange with zero and high bytes in both directions.
  void exchange() {
    comm->setPortOpen(true);
    // The length is given because the text holds a zero byte: read as a C string it would end
    // after 5A A5.
    comm->output(std::string("\x5A\xA5\x00\x01\x31\xED\xED", 7));
    ASSERT_EQ(peer.read(7).size(), 7u);
    // received grows across exchanges, so a second one waits for 3 + 3 = 6 bytes instead of being
    // satisfied by the first three.
    const size_t before = received.size();
    peer.write(std::string("\x00\xFF\x5A", 3));
    ASSERT_TRUE(spinUntil([&] { return received.size() == before + 3; }));
    comm->setPortOpen(false);
  }

  PtyPeer peer{6};
  std::unique_ptr<MSComm> comm = createMSComm();
  std::string received;
  std::vector<QString> messages;
  QtMessageHandler previous = nullptr;
};

TEST_F(WireTapOnPty, TracesEveryByteWithDeviceDirectionAndMonotonicTime) {
  QLoggingCategory::setFilterRules("corvane.wire.debug=true");
  const double before =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  exchange();
  const double after =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();

  std::vector<QString> tx, rx;
  for (const QString& m : messages) {
    QStringList f = m.split(' ');
    ASSERT_GE(f.size(), 3) << m.toStdString();
    EXPECT_EQ(f[0].toStdString(), peer.devicePath());
    bool ok = false;
    double t = f[2].toDouble(&ok);
    EXPECT_TRUE(ok && t >= before && t <= after) << m.toStdString();
    // Fields 0 to 2 are device, direction and time; what follows is the bytes in hex, joined again
    // after the split.
    if (f[1] == "tx") tx.push_back(f.mid(3).join(' '));
    if (f[1] == "rx") rx.push_back(f.mid(3).join(' '));
  }
  EXPECT_EQ(tx, std::vector<QString>{"5A A5 00 01 31 ED ED"});
  // Reads may split the three bytes: "00" and "FF 5A" in two messages join to the same text as one
  // message.
  EXPECT_EQ(QStringList(rx.begin(), rx.end()).join(' '), "00 FF 5A");
  EXPECT_TRUE(messages.front().contains(" open ") &&
              messages.front().contains("settings=9600,N,8,1"))
      << messages.front().toStdString();
  EXPECT_TRUE(messages.back().contains(" close "));
}

TEST_F(WireTapOnPty, SaysNothingUntilTurnedOn) {
  exchange();
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
}

TEST_F(WireTapOnPty, RecordsACaptureThatReadsBack) {
  const std::string path = ::testing::TempDir() + "wire-tap-test.cap";
  ::setenv("CORVANE_CAPTURE", path.c_str(), 1);
  exchange();
  exchange();  // a second opening of the port goes into the same capture

  std::ifstream in(path);
  std::vector<capture::Record> records = capture::readCapture(in, path);
  using K = capture::Record::Kind;
  std::vector<K> kinds;
  std::string rx;
  for (const auto& r : records) {
    // Received bytes are gathered across records and kept out of kinds, so the expected sequence
    // holds whether three bytes come as one record or three.
    if (r.kind == K::Rx) {
      rx += r.bytes;
      continue;  // however the reads split the bytes
    }
    kinds.push_back(r.kind);
  }
  EXPECT_EQ(kinds, (std::vector<K>{K::Open, K::Tx, K::Close, K::Open, K::Tx, K::Close}));
  EXPECT_EQ(rx, std::string("\x00\xFF\x5A\x00\xFF\x5A", 6));
  EXPECT_EQ(records.front().device, peer.devicePath());
  EXPECT_EQ(records.front().session, 1);
  EXPECT_EQ(records.back().session, 2);
  const auto& settings = records.front().settings;
  EXPECT_NE(std::find(settings.begin(), settings.end(),
                      std::pair<std::string, std::string>{"settings", "9600,N,8,1"}),
            settings.end());
  // The peer writes only after it has read these seven bytes, so no Rx record can come between
  // Open and this Tx.
  EXPECT_EQ(records[1].bytes, std::string("\x5A\xA5\x00\x01\x31\xED\xED", 7));
  EXPECT_TRUE(messages.empty()) << "a capture alone traces nothing";
}

TEST_F(WireTapOnPty, AnUnwritableCaptureLeavesThePortWorking) {
  ::setenv("CORVANE_CAPTURE", "/nonexistent-folder/x.cap", 1);
  exchange();
  EXPECT_EQ(received, std::string("\x00\xFF\x5A", 3));
}

}  // namespace
}  // namespace corvane
