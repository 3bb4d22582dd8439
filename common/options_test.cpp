// SPDX-License-Identifier: MIT
#include "common/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "common/token_bucket.h"

namespace corvane::common {
namespace {

TEST(CommonOptions, HostAndPortSplitAsEveryDaemonWritesThem) {
  struct Case {
    const char* text;
    bool valid;
    const char* host;
    const char* port;  // nullptr: none written
  } cases[] = {
      {"127.0.0.1:8371", true, "127.0.0.1", "8371"},
      {"broker.lan", true, "broker.lan", nullptr},
      {"[::1]:1883", true, "::1", "1883"},
      {"[::1]", true, "::1", nullptr},
      {"::1", true, "::1", nullptr},  // an IPv6 address alone
      {"host:", true, "host", ""},    // a port that is empty, for the port's own check
      {"[::1", false, nullptr, nullptr},
      {"[::1]1883", false, nullptr, nullptr},
      {":8371", false, nullptr, nullptr},
      {"", false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto split = splitHostPort(c.text);
    ASSERT_EQ(split.has_value(), c.valid);
    // A refused text has no host or port to compare, which is why those rows hold nullptr.
    if (!split) continue;
    EXPECT_EQ(split->host, c.host);
    // A null QString compares equal to an empty one, so "no port written" and "host:" can be told
    // apart only by isNull().
    EXPECT_EQ(split->port.isNull(), c.port == nullptr);
    if (c.port) {
      EXPECT_EQ(split->port, c.port);
    }
  }
}

TEST(CommonOptions, PortsAndLoopback) {
  EXPECT_EQ(portNumber("0", 0), 0);
  // The same text passes or fails by the least port the caller allows.
  EXPECT_EQ(portNumber("0", 1), std::nullopt);
  EXPECT_EQ(portNumber("65535", 1), 65535);
  // "65536" is the one that passes the digit and length checks and fails on the range; the others
  // fail before any conversion.
  for (const char* bad : {"65536", "-1", "", "80x", " 80"})
    EXPECT_EQ(portNumber(bad, 0), std::nullopt) << bad;
  for (const char* near : {"localhost", "LocalHost", "127.0.0.1", "127.1.2.3", "::1"})
    EXPECT_TRUE(isLoopback(near)) << near;
  for (const char* far : {"192.168.1.2", "localhost.example", "::", "0.0.0.0", "broker"})
    EXPECT_FALSE(isLoopback(far)) << far;
}

// The rows vary the mode bits and the size limit. The reported mode is the octal sum of the
// permissions: owner read 400 and group write 020 give 420.
TEST(CommonOptions, ASecretFileOpenToOthersIsRefusedAndItsBytesNeverTold) {
  QTemporaryDir dir;
  struct Case {
    QFile::Permissions mode;
    qint64 most;
    bool read;
    const char* why;
  } cases[] = {
      {QFile::ReadOwner | QFile::WriteOwner, 64, true, ""},
      {QFile::ReadOwner, 64, true, ""},
      {QFile::ReadOwner | QFile::ReadGroup, 64, false, "open to others (mode 440)"},
      {QFile::ReadOwner | QFile::ReadOther, 64, false, "open to others (mode 404)"},
      {QFile::ReadOwner | QFile::WriteGroup, 64, false, "open to others (mode 420)"},
      {QFile::ReadOwner, 4, false, "too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QFile f(dir.filePath("secret"));
    // The case before may have left the file read-only, so owner write is restored before it is
    // opened again. On the first pass there is no file yet, and the result is not checked.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("hunter2 hunter2\n");
    f.close();
    // The mode under test is set only after the contents are written and closed, since several
    // rows give the owner no write permission.
    ASSERT_TRUE(f.setPermissions(c.mode));
    QString why;
    // The contents are 16 bytes: within a limit of 64, but beyond the limit of 4 in the last row.
    const auto bytes = readSecretFile(f.fileName(), c.most, &why);
    EXPECT_EQ(bytes.has_value(), c.read);
    if (bytes) {
      EXPECT_EQ(*bytes, "hunter2 hunter2\n");
    }
    EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
    // Holds for refusals of every kind, including the one for size, where part of the contents has
    // already been read.
    EXPECT_FALSE(why.contains("hunter2"));
  }
  QString why;
  EXPECT_FALSE(readSecretFile(dir.filePath("missing"), 64, &why));
  EXPECT_TRUE(why.startsWith("cannot read ")) << why.toStdString();
}

// The access list decides, as systemd's credentials need: a read entry for this process's own
// user shows as group bits in the mode and is no one else's; an entry for anyone else is.
TEST(CommonOptions, ASecretFileIsJudgedByItsAccessList) {
  QTemporaryDir dir;
  struct Case {
    QString entry;
    bool read;
    const char* why;
  } cases[] = {
      {QString("u:%1:r").arg(::geteuid()), true, ""},
      {"u:65534:r", false, "open to others (its access list lets user 65534 in)"},
      {"g:65534:r", false, "open to others (its access list lets group 65534 in)"},
      {"o::r", false, "open to others"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.toStdString());
    QFile f(dir.filePath("secret"));
    // Removing the file also drops the access list of the case before; truncating it would keep
    // those entries.
    f.remove();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hunter2 hunter2\n");
    f.close();
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner));
    QProcess setfacl;
    setfacl.start("setfacl", {"-m", c.entry, f.fileName()});
    // Also false when setfacl cannot be started, so the test needs that program installed.
    ASSERT_TRUE(setfacl.waitForFinished(30000));
    ASSERT_EQ(setfacl.exitCode(), 0) << setfacl.readAllStandardError().toStdString();
    QString why;
    const auto bytes = readSecretFile(f.fileName(), 64, &why);
    EXPECT_EQ(bytes.has_value(), c.read) << why.toStdString();
    EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
    EXPECT_FALSE(why.contains("hunter2"));
  }
}

TEST(CommonTokenBucket, ABurstAtOnceThenTheRateAndNeverMoreThanTheBurst) {
  using namespace std::chrono_literals;
  // Time is handed to the bucket as offsets from this fixed point, so the steps take no real time.
  const TokenBucket::Clock::time_point t0{};
  TokenBucket bucket(2, 3, t0);
  // At 2 a second each millisecond adds 2 thousandths of a token. By 400 ms that is 800, not yet a
  // whole one; by 600 ms it is 1200, so one is taken and 200 stay. By 10000 ms the gain is far
  // above the burst and is cut to 3 tokens, so the fourth take fails.
  struct Step {
    std::chrono::milliseconds at;
    bool taken;
  } steps[] = {
      {0ms, true},     {0ms, true},     {0ms, true},  // the burst
      {0ms, false},                                   // spent
      {400ms, false},  {600ms, true},                 // one every half second
      {600ms, false},  {10000ms, true},               // a long pause refills the burst only
      {10000ms, true}, {10000ms, true}, {10000ms, false},
      {9000ms, false},  // a clock that goes back gives nothing
  };
  // The steps share one bucket, so each result depends on the takes before it and their order
  // matters.
  for (const Step& s : steps) EXPECT_EQ(bucket.take(t0 + s.at), s.taken) << s.at.count();
}

}  // namespace
}  // namespace corvane::common
