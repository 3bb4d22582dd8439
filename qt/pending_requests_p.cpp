// SPDX-License-Identifier: MIT
#include "qt/pending_requests_p.h"

#include <QTimer>
#include <algorithm>

namespace corvane::qt {

namespace {

// How many requests of one kind may wait for a late reply; older ones are forgotten.
constexpr int kLateRepliesKept = 8;
// Channel numbers are bytes; "next" steps through them in order and wraps.
constexpr int kChannels = 256;

// How well a reply fits a request: nothing when it cannot be its reply; else the distance in
// channels (0 for an exact fit) and whether the reply names what the request asked. Among the
// best fits, a named reply answers one question only: every request asking it has its answer.
struct Fit {
  int distance = 0;
  bool named = false;
};

std::optional<Fit> fitOf(const Expectation& e, const ReplyFacts& r) {
  switch (e.match) {
    case Expectation::Any:
      return Fit{};
    case Expectation::Channel:
      if (!r.channel) return Fit{};  // a refusal names no channel
      if (*r.channel != e.value) return std::nullopt;
      return Fit{0, true};
    case Expectation::After: {
      if (!r.channel) return Fit{};
      const int distance = ((*r.channel - e.value) % kChannels + kChannels) % kChannels;
      if (distance == 0) return std::nullopt;
      return Fit{distance, true};
    }
    case Expectation::State:
      if (!r.reported) return Fit{};
      if (int(*r.reported) != e.value) return std::nullopt;
      return Fit{0, true};
  }
  return std::nullopt;
}

}  // namespace

struct PendingRequests::Entry {
  quint64 id = 0;
  Expectation what;
  QString source;
  QTimer* timer = nullptr;
  bool late = false;             // its future failed; it only waits to take its late reply
  std::optional<QVariant> held;  // a reply that may be its own, should no other come
  Fulfil fulfil;
  Fail fail;
};

PendingRequests::PendingRequests(QObject* timerParent, Fail report)
    : timerParent_(timerParent), report_(std::move(report)) {}

PendingRequests::~PendingRequests() {
  for (Entry& e : entries_) delete e.timer;
}

quint64 PendingRequests::add(const Expectation& what, const QString& source, int deadlineMs,
                             Fulfil fulfil, Fail fail) {
  Entry e;
  e.id = ++nextId_;
  e.what = what;
  e.source = source;
  e.fulfil = std::move(fulfil);
  e.fail = std::move(fail);
  const quint64 id = e.id;
  if (what.kind != 0) {
    e.timer = new QTimer(timerParent_);
    e.timer->setSingleShot(true);
    e.timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(e.timer, &QTimer::timeout, timerParent_,
                     [this, id, deadlineMs] { deadlinePassed(id, deadlineMs); });
    e.timer->start(deadlineMs);
  }
  entries_.push_back(std::move(e));
  return id;
}

PendingRequests::Iterator PendingRequests::find(quint64 id) {
  return std::find_if(entries_.begin(), entries_.end(),
                      [id](const Entry& e) { return e.id == id && !e.late; });
}

bool PendingRequests::waiting(quint64 id) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [id](const Entry& e) { return e.id == id && !e.late; });
}

void PendingRequests::finish(Iterator it, const QVariant& value) {
  Entry e = std::move(*it);
  entries_.erase(it);
  delete e.timer;
  if (e.what.kind != 0 && fulfilled) fulfilled(e.what.kind, e.what.asked, value);
  e.fulfil(value);
}

void PendingRequests::fulfil(quint64 id, const QVariant& value) {
  if (auto it = find(id); it != entries_.end()) finish(it, value);
}

void PendingRequests::fail(quint64 id, const Error& error, bool toSignal) {
  auto it = find(id);
  if (it == entries_.end()) return;
  Entry e = std::move(*it);
  entries_.erase(it);
  delete e.timer;
  e.fail(error);
  if (toSignal) report_(error);
}

void PendingRequests::deadlinePassed(quint64 id, int milliseconds) {
  auto it = find(id);
  if (it == entries_.end()) return;
  if (it->held) {
    // No second reply came: the one held arrived in time and was its own.
    const QVariant held = *it->held;
    finish(it, held);
    return;
  }
  const Error e(
      Error::ReplyTimeout,
      QStringLiteral("No %1 came within %2 ms").arg(qt::eventName(it->what.kind)).arg(milliseconds),
      it->source);
  delete it->timer;
  it->timer = nullptr;
  it->late = true;
  it->fulfil = nullptr;
  auto failFuture = std::move(it->fail);
  // Only the latest few of a kind wait for their late replies.
  const int32_t kind = it->what.kind;
  auto lateOfKind = [kind](const Entry& p) { return p.late && p.what.kind == kind; };
  auto late = std::count_if(entries_.begin(), entries_.end(), lateOfKind);
  for (auto older = entries_.begin(); late > kLateRepliesKept && older != entries_.end();) {
    if (lateOfKind(*older)) {
      older = entries_.erase(older);
      --late;
    } else {
      ++older;
    }
  }
  failFuture(e);
  report_(e);
}

void PendingRequests::deliver(const ReplyFacts& facts, const QVariant& reply) {
  // The requests it can answer, those it fits best only.
  std::vector<std::pair<Iterator, Fit>> fits;
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->what.kind == facts.kind)
      if (const std::optional<Fit> fit = fitOf(it->what, facts)) fits.emplace_back(it, *fit);
  if (fits.empty()) return;
  const int best = std::min_element(fits.begin(), fits.end(), [](const auto& a, const auto& b) {
                     return a.second.distance < b.second.distance;
                   })->second.distance;
  std::erase_if(fits, [best](const auto& f) { return f.second.distance != best; });

  auto waiter =
      std::find_if(fits.begin(), fits.end(), [](const auto& f) { return !f.first->late; });
  if (waiter == fits.end()) {
    // The answer to a request that gave up waiting: dropped, not given to a newer one.
    entries_.erase(fits.front().first);
    return;
  }
  const Iterator target = waiter->first;
  std::vector<Iterator> olderLate;
  for (auto f = fits.begin(); f != waiter; ++f) {
    // A reply that names what they asked answers the late ones asking the same: all at once.
    if (waiter->second.named)
      entries_.erase(f->first);
    else
      olderLate.push_back(f->first);
  }
  if (olderLate.empty()) {
    finish(target, reply);
    return;
  }
  // The late reply of an older request, or this one's own with the older one's lost: the
  // next reply tells, or this one's deadline does.
  entries_.erase(olderLate.front());
  target->held = reply;
}

void PendingRequests::cancelAll(const QString& why) {
  forgetLate();
  while (!entries_.empty()) {
    const Entry& e = entries_.front();
    fail(e.id, Error(Error::RequestCancelled, why, e.source));
  }
}

void PendingRequests::forgetLate() {
  entries_.remove_if([](const Entry& e) { return e.late; });
}

std::vector<std::pair<PendingRequests::Fail, QString>> PendingRequests::takeWaiting() {
  std::vector<std::pair<Fail, QString>> out;
  for (Entry& e : entries_) {
    delete e.timer;
    e.timer = nullptr;
    if (!e.late) out.emplace_back(std::move(e.fail), e.source);
  }
  entries_.clear();
  return out;
}

}  // namespace corvane::qt
