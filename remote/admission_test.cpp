// SPDX-License-Identifier: MIT
#include "remote/admission.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::remote {
namespace {

using namespace std::chrono_literals;

TEST(PeerKey, OneIpv6MachineIsOneAddressAndMappedIpv4IsItself) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"2001:db8:1:2::1", "2001:db8:1:2:ffff:eeee:dddd:cccc", true},
      {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
      {"::ffff:192.0.2.7", "192.0.2.7", true},
      {"192.0.2.7", "192.0.2.8", false},
      {"::1", "::1", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(peerKey(QHostAddress(c.a)) == peerKey(QHostAddress(c.b)), c.same)
        << c.a << " " << c.b << ": " << peerKey(QHostAddress(c.a)).toStdString();
}

struct AdmissionTest : ::testing::Test {
  Admission::Clock::time_point now{};
  Admission admission{[this] { return now; }};
  // Connections are told apart by address only: these stand for them.
  std::vector<int> ids = std::vector<int>(1000);
  int next = 0;
  const void* fresh() { return &ids[static_cast<size_t>(next++)]; }
  static QString from(int i) { return QString("192.0.2.%1").arg(i); }
  // Fills every place from eight addresses, eight each; returns them by address.
  std::vector<std::vector<const void*>> fill() {
    std::vector<std::vector<const void*>> by(8);
    for (int a = 0; a < 8; ++a)
      for (int i = 0; i < Admission::kPerAddress; ++i) {
        by[static_cast<size_t>(a)].push_back(fresh());
        EXPECT_TRUE(admission.enter(by[static_cast<size_t>(a)].back(), from(a)).entered);
        now += 1ms;
      }
    EXPECT_EQ(admission.waiting(), Admission::kTotal);
    return by;
  }
};

TEST_F(AdmissionTest, WhenFullANewcomerTakesThePlaceOfTheOldestOfTheAddressWithMost) {
  auto by = fill();
  // One address less crowded now.
  admission.leave(by[3][0]);
  const auto first = admission.enter(fresh(), from(3));
  EXPECT_TRUE(first.entered);
  EXPECT_EQ(first.evicted, nullptr);  // a place was free
  // A newcomer from elsewhere: the oldest of all those with eight goes.
  const auto user = admission.enter(fresh(), from(50));
  EXPECT_TRUE(user.entered);
  EXPECT_EQ(user.evicted, by[0][0]);
  EXPECT_EQ(admission.waitingFrom(from(0)), 7);
  // An address as crowded as the most crowded gets nothing.
  for (int a = 1; a < 8; ++a) {
    const auto more = admission.enter(fresh(), from(a));
    EXPECT_EQ(more.entered, false) << a;
  }
  // One with fewer takes from those with more, never from its own or its equals.
  const auto again = admission.enter(fresh(), from(0));
  EXPECT_TRUE(again.entered);
  EXPECT_NE(again.evicted, nullptr);
  for (const void* own : by[0]) EXPECT_NE(again.evicted, own);
  EXPECT_EQ(admission.waiting(), Admission::kTotal);
  // The newcomer's own place is safe from those with more than it.
  EXPECT_EQ(admission.waitingFrom(from(50)), 1);
}

TEST_F(AdmissionTest, ASilentConnectionIsFirstToGoAndOneAddressStaysWithinItsShare) {
  auto by = fill();
  now += 3s;
  // All have been silent for 3 s but these, which spoke just now.
  for (const auto& address : by)
    for (const void* who : address)
      if (who != by[5][4]) admission.heard(who);
  const auto user = admission.enter(fresh(), from(50));
  EXPECT_TRUE(user.entered);
  EXPECT_EQ(user.evicted, by[5][4]);
  // Silence counts from the last word: a second ago is not silent yet.
  now += 1s;
  const auto next = admission.enter(fresh(), from(51));
  EXPECT_EQ(next.evicted, by[0][0]);
  // A crowd from one more address takes places until it has as many as each of the others.
  for (int i = 0; i < 20; ++i) admission.enter(fresh(), from(52));
  EXPECT_EQ(admission.waitingFrom(from(52)), 7);
  for (int a = 0; a < 8; ++a) {
    EXPECT_LE(admission.waitingFrom(from(a)), 7) << a;
    EXPECT_GE(admission.waitingFrom(from(a)), 6) << a;
  }
  // Each place given up is forgotten; then one address holds no more than its share, however
  // empty the rest.
  for (const auto& address : by)
    for (const void* who : address) admission.leave(who);
  EXPECT_EQ(admission.waiting(), 2 + 7);
  EXPECT_EQ(admission.waitingFrom(from(0)), 0);
  for (int i = 0; i < 20; ++i) admission.enter(fresh(), from(53));
  EXPECT_EQ(admission.waitingFrom(from(53)), Admission::kPerAddress);
}

TEST(RefusalLog, AFloodIsToldOnceAMinutePerAddressAndReasonWithItsCount) {
  RefusalLog::Clock::time_point now{};
  QStringList said;
  RefusalLog log([&](const QString& line) { said << line; }, [&] { return now; });
  for (int i = 0; i < 1000; ++i) log.refused("192.0.2.7", "too many waiting");
  log.refused("192.0.2.7", "too many handshakes");
  log.refused("192.0.2.8", "too many waiting");
  EXPECT_EQ(said, QStringList({"192.0.2.7: too many waiting", "192.0.2.7: too many handshakes",
                               "192.0.2.8: too many waiting"}));
  said.clear();
  // The minute's count is told when it is flushed, and only what was not told already.
  now += std::chrono::seconds(30);
  log.refused("192.0.2.7", "too many waiting");
  log.flush();
  EXPECT_EQ(said, QStringList({"192.0.2.7: 1000 more in the last minute: too many waiting"}));
  said.clear();
  log.flush();
  EXPECT_TRUE(said.isEmpty());
  // A new minute is told at once again.
  now += std::chrono::seconds(31);
  log.refused("192.0.2.7", "too many waiting");
  EXPECT_EQ(said, QStringList({"192.0.2.7: too many waiting"}));
}

}  // namespace
}  // namespace corvane::remote
