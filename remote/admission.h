// SPDX-License-Identifier: MIT
#pragma once
// The places of connections that wait to be let in (their request, their handshake or their
// token still to come). They are few, so that silent connections cannot exhaust the remote,
// and shared fairly, so that a crowd of them from a few addresses cannot keep anyone else out:
// when they are full, a newcomer from an address with fewer waiting takes the place of one of
// the address with the most, one that has sent nothing for a while first.

#include <QHash>
#include <QHostAddress>
#include <QString>
#include <chrono>
#include <functional>

namespace corvane::remote {

// The address a peer's rules go by: on IPv6 its /64, which one machine may fill with
// addresses of its own; an IPv4 address mapped into IPv6 is that IPv4 address.
QString peerKey(const QHostAddress& address);

class Admission {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kPerAddress = 8;
  static constexpr int kTotal = 64;
  // A connection that has sent nothing for this long since its handshake is first to go.
  static constexpr std::chrono::seconds kSilence{2};

  // At most `perAddress` places for one address and `total` in all.
  explicit Admission(std::function<Clock::time_point()> now = Clock::now,
                     int perAddress = kPerAddress, int total = kTotal);

  struct Verdict {
    bool entered = false;
    const void* evicted = nullptr;  // the connection whose place it took, to be closed
  };
  // A place for the connection `who` from `key`, made if need be and fair; one key holds at
  // most `share` places (more for a trusted proxy, whose clients are told apart later).
  Verdict enter(const void* who, const QString& key, int share = 0);
  // The connection is from `key` after all (a proxy's client); false, and its place given up,
  // when that key has its share already.
  bool rekey(const void* who, const QString& key);
  // It has sent something, or ended its handshake: its silence starts again.
  void heard(const void* who);
  void leave(const void* who);

  int waiting() const { return int(places_.size()); }
  int waitingFrom(const QString& key) const { return from_.value(key); }

 private:
  struct Place {
    QString key;
    Clock::time_point since;  // when it came
    Clock::time_point heard;  // when it last sent something, or ended its handshake
  };
  std::function<Clock::time_point()> now_;
  int perAddress_, total_;
  QHash<const void*, Place> places_;
  QHash<QString, int> from_;
};

// Refused connections are told once a minute per address and reason, with how many more came:
// a flood would otherwise fill the log as fast as it comes.
class RefusalLog {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::minutes kWindow{1};
  static constexpr int kKept = 4096;  // addresses and reasons followed at once

  explicit RefusalLog(std::function<void(const QString& line)> say,
                      std::function<Clock::time_point()> now = Clock::now);
  void refused(const QString& address, const QString& what);
  // Says what was counted and not yet said, and forgets what is quiet; once a window.
  void flush();

 private:
  struct Count {
    Clock::time_point since;
    int more = 0;
  };
  void summary(const QString& key, Count& count);
  std::function<void(const QString&)> say_;
  std::function<Clock::time_point()> now_;
  QHash<QString, Count> counts_;  // by address and reason
};

}  // namespace corvane::remote
