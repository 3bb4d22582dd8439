// SPDX-License-Identifier: MIT
#pragma once
// The requests of a Receiver that wait for their replies, their deadlines, and which reply
// answers which; not part of the Qt layer's API. It knows nothing of how a request is sent or
// how a reply is read, so that any way to the receiver can share it.
//
// The receiver answers in order, but a reply names no request, and one may be lost or come
// after its request's deadline. So a reply goes to a request by what it says first: the
// channel it names (for "next" information, the channel after the one asked for, the nearest
// of the candidates), the mute state it reports. A request whose deadline passed stays behind,
// without its future, to take its own late reply. When a reply could be either that late one
// or the in-time reply of a newer request, it is held for the newer one: a second reply before
// the newer one's deadline is its own, and without one the held reply fulfils it at its
// deadline. A lost reply costs its own request, never the next one's.

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <list>
#include <optional>
#include <utility>
#include <vector>

#include "qt/receiver.h"

namespace corvane::qt {

// The control's name of an event ("respChannelInfo"), from its one table (events.cpp).
QString eventName(int32_t id);

// What a reply says that tells whose it is.
struct ReplyFacts {
  int32_t kind = 0;              // the reply's event
  std::optional<int> channel;    // the channel it names
  std::optional<bool> reported;  // the state it reports (mute)
};

// What the reply of a request can be.
struct Expectation {
  enum Match {
    Any,      // any reply of its kind
    Channel,  // one naming this channel (or naming none, as a refusal does)
    After,    // one naming the channel after this one in the receiver's order
    State,    // one reporting this state (0 or 1)
  };
  int32_t kind = 0;  // the reply's event; 0: fulfilled once written
  Match match = Any;
  int value = 0;
  int asked = Receiver::NoChannel;  // the channel asked about, when the reply does not say
};

class PendingRequests {
 public:
  using Fulfil = std::function<void(const QVariant&)>;
  using Fail = std::function<void(const Error&)>;
  // `report` passes a failure on to errorOccurred; `fulfilled` hears of every reply that
  // fulfils a request, with the channel that request asked about.
  PendingRequests(QObject* timerParent, Fail report);
  ~PendingRequests();
  PendingRequests(const PendingRequests&) = delete;
  PendingRequests& operator=(const PendingRequests&) = delete;

  std::function<void(int32_t kind, int asked, const QVariant& reply)> fulfilled;

  // Waits for the reply `what` expects until `deadlineMs` passes; returns its id.
  quint64 add(const Expectation& what, const QString& source, int deadlineMs, Fulfil fulfil,
              Fail fail);
  // The id the next request added will have.
  quint64 nextId() const { return nextId_ + 1; }
  // Whether the request still waits (not fulfilled, failed or timed out).
  bool waiting(quint64 id) const;
  // Fulfils a waiting request that needs no reply, or with no reply (an opening).
  void fulfil(quint64 id, const QVariant& value = {});
  // Fails a waiting request, and reports it unless `toSignal` is false.
  void fail(quint64 id, const Error& error, bool toSignal = true);
  // Gives a reply to the request it answers, if any.
  void deliver(const ReplyFacts& facts, const QVariant& reply);
  // Fails every waiting request, each reported, and forgets the late ones.
  void cancelAll(const QString& why);
  // Forgets the requests that only wait for a late reply.
  void forgetLate();
  // Takes every waiting request's failure out, leaving nothing behind.
  std::vector<std::pair<Fail, QString>> takeWaiting();

 private:
  struct Entry;
  using Iterator = std::list<Entry>::iterator;
  Iterator find(quint64 id);
  void finish(Iterator it, const QVariant& value);
  void deadlinePassed(quint64 id, int milliseconds);

  QObject* timerParent_;
  Fail report_;
  std::list<Entry> entries_;
  quint64 nextId_ = 0;
};

}  // namespace corvane::qt
