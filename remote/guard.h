// SPDX-License-Identifier: MIT
#pragma once
// Who may talk to the receiver. A token in a file stands between the network and the
// receiver: it is compared in constant time, never logged, and an address that keeps guessing
// is answered ever more slowly and then shut out for a while.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <chrono>
#include <functional>
#include <optional>

namespace corvane::remote {

using Clock = std::chrono::steady_clock;

// True when both texts are equal. Both are hashed first, so that the time taken depends on
// neither their contents nor their lengths.
bool sameToken(const QByteArray& presented, const QByteArray& expected);

// The failures of each address and what they cost it.
class AddressGuard {
 public:
  // Bad tokens answered at once; each one after these waits twice as long as the one before.
  static constexpr int kFreeFailures = 3;
  static constexpr std::chrono::milliseconds kFirstDelay{1000};
  static constexpr std::chrono::milliseconds kLongestDelay{16000};
  // This many bad tokens shut the address out for kBanTime.
  static constexpr int kBanFailures = 10;
  static constexpr std::chrono::minutes kBanTime{10};
  // Failures older than this are forgotten.
  static constexpr std::chrono::minutes kMemory{10};
  // At most this many addresses are remembered; the oldest is forgotten first.
  static constexpr int kAddresses = 4096;

  explicit AddressGuard(std::function<Clock::time_point()> now = Clock::now);

  // How much longer the address is shut out; nothing when it is not.
  std::optional<std::chrono::seconds> refusedFor(const QHostAddress& address);
  // How long to wait before judging the address's next token.
  std::chrono::milliseconds delayFor(const QHostAddress& address);
  void failed(const QHostAddress& address);
  void succeeded(const QHostAddress& address);

 private:
  struct Record {
    int failures = 0;
    Clock::time_point last;
    Clock::time_point bannedUntil;
  };
  Record* find(const QHostAddress& address);

  std::function<Clock::time_point()> now_;
  QHash<QString, Record> records_;
};

}  // namespace corvane::remote
