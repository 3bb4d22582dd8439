// SPDX-License-Identifier: MIT
#include "qt/pending_requests_p.h"

#include <QTimer>
#include <algorithm>

namespace corvane::qt {

// Keeps each waiting request in entries_ with its callbacks and timer, while matcher_ decides
// which request a reply belongs to. A request of kind 0 expects no reply: it gets no timer, is not
// added to the matcher, and ends by its id or when all are cancelled or taken out. An entry leaves
// the list before its callback runs, so a callback may add or end other requests and no request
// ends twice.
struct PendingRequests::Entry {
  quint64 id = 0;
  Expectation what;
  QString source;
  QTimer* timer = nullptr;
  std::optional<QVariant> held;  // a reply that may be its own, should no other come
  Fulfil fulfil;
  Fail fail;
};

PendingRequests::PendingRequests(QObject* timerParent, Fail report)
    : timerParent_(timerParent), report_(std::move(report)) {}

PendingRequests::~PendingRequests() {
  // The timers are children of timerParent_, which may live longer, and their slots use this
  // object; they must not fire after it.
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
    matcher_.add(id, what);
    e.timer = new QTimer(timerParent_);
    e.timer->setSingleShot(true);
    // Qt's default coarse timer may be off by about 5%, so a deadline of 20000 ms could pass a
    // second early.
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
                      [id](const Entry& e) { return e.id == id; });
}

bool PendingRequests::waiting(quint64 id) const {
  return std::any_of(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
}

void PendingRequests::finish(Iterator it, const QVariant& value) {
  Entry e = std::move(*it);
  entries_.erase(it);
  delete e.timer;
  // The general listener hears of the reply before the request's own callback does; requests of
  // kind 0 are not told to it.
  if (e.what.kind != 0 && fulfilled) fulfilled(e.what.kind, e.what.asked, value);
  e.fulfil(value);
}

void PendingRequests::fulfil(quint64 id, const QVariant& value) {
  if (auto it = find(id); it != entries_.end()) {
    matcher_.remove(id);
    finish(it, value);
  }
}

void PendingRequests::fail(quint64 id, const Error& error, bool toSignal) {
  auto it = find(id);
  if (it == entries_.end()) return;
  matcher_.remove(id);
  Entry e = std::move(*it);
  entries_.erase(it);
  delete e.timer;
  e.fail(error);
  if (toSignal) report_(error);
}

// A reply held as tentative becomes the answer once the deadline passes without a better one.
// Otherwise the request fails: for respChannelInfo and 20000 ms the error reads "No
// respChannelInfo came within 20000 ms".
void PendingRequests::deadlinePassed(quint64 id, int milliseconds) {
  auto it = find(id);
  if (it == entries_.end()) return;
  switch (matcher_.deadlinePassed(id)) {
    case protocol::ReplyMatcher::Deadline::Held: {
      const QVariant held = it->held.value_or(QVariant());
      finish(it, held);
      return;
    }
    case protocol::ReplyMatcher::Deadline::Gone:
    case protocol::ReplyMatcher::Deadline::Late:
      break;
  }
  // It fails now; the matcher keeps it to take its own late reply.
  const Error e(
      Error::ReplyTimeout,
      QStringLiteral("No %1 came within %2 ms").arg(qt::eventName(it->what.kind)).arg(milliseconds),
      it->source);
  Entry gone = std::move(*it);
  entries_.erase(it);
  delete gone.timer;
  gone.fail(e);
  report_(e);
}

// The matcher can name a request that has already timed out and has no entry; its reply is then
// dropped. Holding a reply leaves the timer running, and a later held reply replaces an earlier
// one.
void PendingRequests::decided(const protocol::ReplyMatcher::Decision& d, const QVariant& reply) {
  using D = protocol::ReplyMatcher::Decision;
  if (d.kind != D::Fulfil && d.kind != D::Hold) return;
  const auto it = find(d.id);
  if (it == entries_.end()) return;
  if (d.kind == D::Fulfil)
    finish(it, reply);
  else
    it->held = reply;
}

void PendingRequests::deliver(const ReplyFacts& facts, const QVariant& reply) {
  if (attributed_) {
    // An attribution without an id means that the reply answers none of this client's requests, so
    // it is not offered to the matcher either.
    if (attributed_->id) answer(*attributed_->id, facts, reply, attributed_->tentative);
    return;
  }
  decided(matcher_.deliver(facts), reply);
}

void PendingRequests::answer(quint64 id, const ReplyFacts& facts, const QVariant& reply,
                             bool tentative) {
  decided(matcher_.answer(id, facts, tentative), reply);
}

PendingRequests::Attribution PendingRequests::attributeTo(std::optional<quint64> id,
                                                          bool tentative) {
  // There is one slot, and the end of any Attribution empties it, so two must not overlap.
  attributed_ = Attributed{id, tentative};
  return Attribution(*this);
}

void PendingRequests::cancelAll(const QString& why) {
  forgetLate();
  // The front is read afresh each time because a failure's callback may change the list; a request
  // added by one is cancelled too.
  while (!entries_.empty()) {
    const Entry& e = entries_.front();
    fail(e.id, Error(Error::RequestCancelled, why, e.source));
  }
}

void PendingRequests::forgetLate() {
  matcher_.forgetLate();
}

std::vector<std::pair<PendingRequests::Fail, QString>> PendingRequests::takeWaiting() {
  std::vector<std::pair<Fail, QString>> out;
  for (Entry& e : entries_) {
    // No callback runs here and nothing is reported: the caller gets the failures to run, each
    // with its request's source.
    delete e.timer;
    e.timer = nullptr;
    out.emplace_back(std::move(e.fail), e.source);
  }
  entries_.clear();
  matcher_.clear();
  return out;
}

}  // namespace corvane::qt
