// SPDX-License-Identifier: MIT
#include "remote/guard.h"

#include <QCryptographicHash>
#include <algorithm>

#include "remote/admission.h"

namespace corvane::remote {

// Compares tokens by their SHA-256 digests, in a loop without early exit, and counts bad tokens in
// records_ under peerKey(). refusedFor() and delayFor() read what an address has run up, and
// failed() or succeeded() records how its token was judged. Stale records go when find() meets
// them, or when failed() needs room.
bool sameToken(const QByteArray& presented, const QByteArray& expected) {
  const QByteArray a = QCryptographicHash::hash(presented, QCryptographicHash::Sha256);
  const QByteArray b = QCryptographicHash::hash(expected, QCryptographicHash::Sha256);
  unsigned char difference = 0;
  for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

AddressGuard::AddressGuard(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

AddressGuard::Record* AddressGuard::find(const QHostAddress& address) {
  auto it = records_.find(peerKey(address));
  if (it == records_.end()) return nullptr;
  const auto now = now_();
  // A record still under a ban is kept whatever its age, or the ban would vanish with it.
  if (now - it->last > kMemory && now >= it->bannedUntil) {
    records_.erase(it);
    return nullptr;
  }
  return &*it;
}

std::optional<std::chrono::seconds> AddressGuard::refusedFor(const QHostAddress& address) {
  Record* r = find(address);
  const auto now = now_();
  if (!r || now >= r->bannedUntil) return std::nullopt;
  // Rounded up, so a ban with 1 ms left is told as 1 s, not 0.
  return std::chrono::ceil<std::chrono::seconds>(r->bannedUntil - now);
}

std::chrono::milliseconds AddressGuard::delayFor(const QHostAddress& address) {
  Record* r = find(address);
  if (!r || r->failures < kFreeFailures) return std::chrono::milliseconds(0);
  // Three failures cost 1 s, four 2 s, seven 16 s; eight would cost 32 s and are held to
  // kLongestDelay.
  const int doublings = std::min(r->failures - kFreeFailures, 8);
  return std::min(kFirstDelay * (1 << doublings), kLongestDelay);
}

void AddressGuard::failed(const QHostAddress& address) {
  Record* r = find(address);
  if (!r) {
    if (records_.size() >= kAddresses) {
      // The oldest goes first, and one shut out last of all: a crowd of fresh addresses must
      // not lift a ban.
      const auto now = now_();
      auto oldest = std::min_element(
          records_.begin(), records_.end(), [now](const Record& a, const Record& b) {
            const bool aBanned = now < a.bannedUntil, bBanned = now < b.bannedUntil;
            if (aBanned != bBanned) return !aBanned;
            return a.last < b.last;
          });
      records_.erase(oldest);
    }
    r = &records_[peerKey(address)];
  }
  r->last = now_();
  if (++r->failures >= kBanFailures) {
    r->bannedUntil = r->last + kBanTime;
    // With the count cleared, the address has its free failures again once the ban is over.
    r->failures = 0;
  }
}

void AddressGuard::succeeded(const QHostAddress& address) {
  records_.remove(peerKey(address));
}

}  // namespace corvane::remote
