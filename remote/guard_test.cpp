// SPDX-License-Identifier: MIT
#include "remote/guard.h"

#include <gtest/gtest.h>

namespace corvane::remote {
namespace {

using namespace std::chrono_literals;

TEST(Token, MatchesOnlyItselfWhateverTheLength) {
  EXPECT_TRUE(sameToken("s3cret-token", "s3cret-token"));
  for (const char* other :
       {"", "s", "s3cret-toke", "s3cret-token ", "S3cret-token", "x3cret-token"})
    EXPECT_FALSE(sameToken(other, "s3cret-token")) << other;
}

struct GuardTest : ::testing::Test {
  Clock::time_point now{};
  AddressGuard guard{[this] { return now; }};
  const QHostAddress guesser{"192.0.2.7"};
  const QHostAddress other{"192.0.2.8"};
};

TEST_F(GuardTest, BadTokensAreAnsweredEverMoreSlowlyThenTheAddressIsShutOut) {
  // The delay before each bad token's answer, and whether the address is then shut out.
  const std::chrono::milliseconds delays[] = {0ms,    0ms,    0ms,     1000ms,  2000ms,
                                              4000ms, 8000ms, 16000ms, 16000ms, 16000ms};
  for (size_t i = 0; i < std::size(delays); ++i) {
    EXPECT_FALSE(guard.refusedFor(guesser)) << "failure " << i;
    EXPECT_EQ(guard.delayFor(guesser), delays[i]) << "failure " << i;
    now += guard.delayFor(guesser);
    guard.failed(guesser);
  }
  ASSERT_TRUE(guard.refusedFor(guesser));
  EXPECT_EQ(*guard.refusedFor(guesser), std::chrono::seconds(AddressGuard::kBanTime));
  // Another address is not touched.
  EXPECT_FALSE(guard.refusedFor(other));
  EXPECT_EQ(guard.delayFor(other), 0ms);
  // The ban runs out, and the address starts afresh.
  now += AddressGuard::kBanTime - 1s;
  EXPECT_EQ(*guard.refusedFor(guesser), 1s);
  now += 1s;
  EXPECT_FALSE(guard.refusedFor(guesser));
  EXPECT_EQ(guard.delayFor(guesser), 0ms);
}

TEST_F(GuardTest, TheRightTokenAndTimeForgiveEarlierMistakes) {
  for (int i = 0; i < 5; ++i) guard.failed(guesser);
  EXPECT_GT(guard.delayFor(guesser), 0ms);
  guard.succeeded(guesser);
  EXPECT_EQ(guard.delayFor(guesser), 0ms);

  for (int i = 0; i < 5; ++i) guard.failed(guesser);
  now += AddressGuard::kMemory + 1s;
  EXPECT_EQ(guard.delayFor(guesser), 0ms);
  // Forgotten means a fresh count: nine more mistakes do not shut it out.
  for (int i = 0; i < AddressGuard::kBanFailures - 1; ++i) guard.failed(guesser);
  EXPECT_FALSE(guard.refusedFor(guesser));
}

TEST_F(GuardTest, ManyAddressesForgetTheOldestFirstButNotOneShutOut) {
  for (int i = 0; i < AddressGuard::kBanFailures; ++i) guard.failed(guesser);
  ASSERT_TRUE(guard.refusedFor(guesser));
  for (int i = 0; i < AddressGuard::kAddresses + 10; ++i) {
    now += 1ms;
    guard.failed(QHostAddress(QString("10.0.%1.%2").arg(i / 256).arg(i % 256)));
  }
  EXPECT_TRUE(guard.refusedFor(guesser));
  // The first of the crowd was forgotten to make room; the last is remembered.
  guard.failed(QHostAddress("10.0.0.0"));
  guard.failed(QHostAddress("10.0.0.0"));
  EXPECT_EQ(guard.delayFor(QHostAddress("10.0.0.0")), 0ms);
  const QHostAddress last(QString("10.0.%1.%2")
                              .arg((AddressGuard::kAddresses + 9) / 256)
                              .arg((AddressGuard::kAddresses + 9) % 256));
  guard.failed(last);
  guard.failed(last);
  EXPECT_EQ(guard.delayFor(last), 1000ms);
}

TEST_F(GuardTest, OnIpv6OneMachinesAddressesShareTheirFailures) {
  // Each guess from another address of the same /64.
  for (int i = 0; i < AddressGuard::kBanFailures; ++i)
    guard.failed(QHostAddress(QString("2001:db8:1:2::%1").arg(i + 1, 0, 16)));
  EXPECT_TRUE(guard.refusedFor(QHostAddress("2001:db8:1:2:abcd::1")));
  EXPECT_FALSE(guard.refusedFor(QHostAddress("2001:db8:1:3::1")));
}

}  // namespace
}  // namespace corvane::remote
