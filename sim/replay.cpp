// SPDX-License-Identifier: MIT
#include "replay.h"

#include <algorithm>

#include "frame.h"

namespace corvane::sim {

using capture::Record;

ReplayScript::ReplayScript(const std::vector<Record>& records) {
  std::vector<int64_t> ours;  // openings of the first device
  double since = 0;           // the time that the chunks being gathered count from
  std::vector<ReplyChunk>* gathering = nullptr;
  for (const Record& r : records) {
    if (r.kind == Record::Kind::Open) {
      if (device_.empty()) device_ = r.device;
      if (r.device != device_) {
        ++devicesLeftOut_;
        continue;
      }
      ours.push_back(r.session);
      greetings_.emplace_back();
      gathering = &greetings_.back();
      since = r.time;
      continue;
    }
    if (std::find(ours.begin(), ours.end(), r.session) == ours.end()) continue;
    switch (r.kind) {
      case Record::Kind::Tx:
        exchanges_.push_back({r.bytes, {}, r.line});
        gathering = &exchanges_.back().reply;
        since = r.time;
        break;
      case Record::Kind::Rx:
        if (gathering) gathering->push_back({r.time - since, r.bytes});
        break;
      case Record::Kind::Close:
        gathering = nullptr;
        break;
      case Record::Kind::Open:
        break;
    }
  }
  used_.assign(exchanges_.size(), false);
}

std::vector<ReplyChunk> ReplayScript::greeting(std::size_t opening) const {
  return opening < greetings_.size() ? greetings_[opening] : std::vector<ReplyChunk>{};
}

std::vector<ReplayScript::Answer> ReplayScript::feed(std::string_view bytes) {
  pending_.append(bytes);
  return match(false);
}

std::vector<ReplayScript::Answer> ReplayScript::giveUp() {
  return match(true);
}

// The command in sequence first; else one not answered yet; else the latest one answered, as
// a receiver answers a repeated command again.
const Exchange* ReplayScript::choose(std::string_view pending) {
  auto fits = [&](std::size_t i) { return pending.starts_with(exchanges_[i].command); };
  std::size_t n = exchanges_.size();
  std::size_t pick = n;
  for (std::size_t k = 0; k < n && pick == n; ++k) {
    std::size_t i = (next_ + k) % n;
    if (!used_[i] && fits(i)) pick = i;
  }
  for (std::size_t k = n; k > 0 && pick == n; --k) {
    std::size_t i = (next_ + k - 1) % n;
    if (fits(i)) pick = i;
  }
  if (pick == n) return nullptr;
  used_[pick] = true;
  next_ = pick + 1;
  return &exchanges_[pick];
}

// How much of what is held makes one command the capture does not know; 0 while it may
// still grow into one it does.
std::size_t ReplayScript::unseenLength(bool final) const {
  std::string_view p = pending_;
  if (!final && std::any_of(exchanges_.begin(), exchanges_.end(), [&](const Exchange& e) {
        return std::string_view(e.command).starts_with(p);
      }))
    return 0;
  const std::string header{static_cast<char>(kHeader1), static_cast<char>(kHeader2)};
  if (p.starts_with(header)) {
    if (p.size() < 4) return final ? p.size() : 0;
    std::size_t whole =
        6 + (std::size_t{static_cast<unsigned char>(p[2])} << 8) + static_cast<unsigned char>(p[3]);
    if (whole <= kMaxPayload + 6) {
      if (p.size() >= whole) return whole;
      return final ? p.size() : 0;
    }
  }
  // Unframed bytes run to the next header.
  std::size_t next = p.find(header, 1);
  return next == std::string_view::npos ? p.size() : next;
}

std::vector<ReplayScript::Answer> ReplayScript::match(bool final) {
  std::vector<Answer> answers;
  while (!pending_.empty()) {
    if (const Exchange* e = choose(pending_)) {
      pending_.erase(0, e->command.size());
      answers.push_back({e, {}});
      continue;
    }
    std::size_t n = unseenLength(final);
    if (n == 0) break;
    answers.push_back({nullptr, pending_.substr(0, n)});
    pending_.erase(0, n);
  }
  return answers;
}

}  // namespace corvane::sim
