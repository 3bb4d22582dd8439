// SPDX-License-Identifier: MIT
#include "remote/admission.h"

#include <tuple>

namespace corvane::remote {

QString peerKey(const QHostAddress& address) {
  bool mapped = false;
  const quint32 v4 = address.toIPv4Address(&mapped);
  if (mapped) return QHostAddress(v4).toString();
  if (address.protocol() != QAbstractSocket::IPv6Protocol) return address.toString();
  Q_IPV6ADDR bytes = address.toIPv6Address();
  // Zeroing the last eight bytes leaves the network half, so 2001:db8:1:2::1 becomes
  // 2001:db8:1:2::/64.
  for (int i = 8; i < 16; ++i) bytes[i] = 0;
  return QHostAddress(bytes).toString() + "/64";
}

Admission::Admission(std::function<Clock::time_point()> now, int perAddress, int total)
    : now_(std::move(now)), perAddress_(perAddress), total_(total) {}

Admission::Verdict Admission::enter(const void* who, const QString& key, int share) {
  Verdict v;
  const int mine = from_.value(key);
  // The share is checked before any eviction, so a refusal here costs no other connection its
  // place.
  if (mine >= (share > 0 ? share : perAddress_)) return v;
  if (places_.size() >= total_) {
    // Only an address with more waiting than the newcomer's gives up a place: silent ones
    // first, then the address with the most, then the oldest.
    const auto now = now_();
    const void* victim = nullptr;
    std::tuple<bool, int, Clock::duration> worst{};
    for (auto it = places_.cbegin(); it != places_.cend(); ++it) {
      const int theirs = from_.value(it->key);
      if (theirs <= mine) continue;
      const std::tuple<bool, int, Clock::duration> rank{now - it->heard >= kSilence, theirs,
                                                        now - it->since};
      // Tuples compare from left to right: a silent connection outranks a talking one whatever
      // their counts, and age decides between those equal in both.
      if (!victim || rank > worst) {
        victim = it.key();
        worst = rank;
      }
    }
    if (!victim) return v;
    // Leaving also lowers the victim's count in from_, which keeps the counts equal to the places
    // held.
    leave(victim);
    v.evicted = victim;
  }
  const auto now = now_();
  places_.insert(who, Place{key, now, now});
  ++from_[key];
  v.entered = true;
  return v;
}

bool Admission::rekey(const void* who, const QString& key) {
  auto it = places_.find(who);
  if (it == places_.end()) return true;  // let in already
  if (it->key == key) return true;
  if (from_.value(key) >= perAddress_) {
    leave(who);
    return false;
  }
  // The old key's count must drop before it->key is overwritten. A count that reaches zero is
  // removed, so from_ does not keep addresses without places.
  if (--from_[it->key] <= 0) from_.remove(it->key);
  it->key = key;
  ++from_[key];
  return true;
}

void Admission::heard(const void* who) {
  auto it = places_.find(who);
  if (it != places_.end()) it->heard = now_();
}

void Admission::leave(const void* who) {
  auto it = places_.find(who);
  if (it == places_.end()) return;
  if (--from_[it->key] <= 0) from_.remove(it->key);
  places_.erase(it);
}

RefusalLog::RefusalLog(std::function<void(const QString&)> say,
                       std::function<Clock::time_point()> now)
    : say_(std::move(say)), now_(std::move(now)) {}

void RefusalLog::summary(const QString& key, Count& count) {
  if (count.more == 0) return;
  const qsizetype cut = key.indexOf('\n');
  say_(QString("%1: %2 more in the last minute: %3")
           .arg(key.left(cut))
           .arg(count.more)
           .arg(key.mid(cut + 1)));
  count.more = 0;
}

void RefusalLog::refused(const QString& address, const QString& what) {
  const QString key = address + '\n' + what;
  const auto now = now_();
  auto it = counts_.find(key);
  if (it != counts_.end() && now - it->since < kWindow) {
    ++it->more;
    return;
  }
  if (it == counts_.end()) {
    if (counts_.size() >= kKept) {
      flush();
      // flush() keeps entries whose minute still runs, so it is this clearing that bounds the
      // table; their next refusal is told as new.
      counts_.clear();
    }
    it = counts_.insert(key, Count{});
  }
  // An entry whose minute has passed tells its leftover count before the new line; a fresh one has
  // none to tell.
  summary(key, *it);
  it->since = now;
  say_(address + ": " + what);
}

void RefusalLog::flush() {
  const auto now = now_();
  for (auto it = counts_.begin(); it != counts_.end();) {
    summary(it.key(), *it);
    // An entry still within its minute stays, with a count of zero, so that further repeats are
    // counted and not said.
    if (now - it->since >= kWindow)
      it = counts_.erase(it);
    else
      ++it;
  }
}

}  // namespace corvane::remote
