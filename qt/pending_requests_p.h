// SPDX-License-Identifier: MIT
#pragma once
// The requests of a Receiver that wait for their replies, their deadlines, and which reply
// answers which; not part of the Qt layer's API. It knows nothing of how a request is sent or
// how a reply is read, so that any way to the receiver can share it.
//
// Which reply answers which request is decided by protocol::ReplyMatcher
// (protocol/reply_matching.h), the rules corvane-remote follows too; this adds the deadlines
// on Qt's timers, the futures, and the replies held. Over a link to a corvane-remote, the
// remote says which request a reply answers, and only that request takes it.

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <list>
#include <optional>
#include <utility>
#include <vector>

#include "protocol/reply_matching.h"
#include "qt/receiver.h"

namespace corvane::qt {

// The control's name of an event ("respChannelInfo"), from its one table (events.cpp).
QString eventName(int32_t id);

using ReplyFacts = protocol::ReplyFacts;
using Expectation = protocol::Expectation;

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
  // Gives a reply to the request it answers, if any; while an Attribution lives, to the
  // request it names only.
  void deliver(const ReplyFacts& facts, const QVariant& reply);
  // Gives a reply to request `id`, which the far side says it answers (or, tentative, may).
  void answer(quint64 id, const ReplyFacts& facts, const QVariant& reply, bool tentative);
  // While it lives, replies go to request `id` alone, or to none without one.
  class Attribution {
   public:
    ~Attribution() { owner_.attributed_.reset(); }
    Attribution(const Attribution&) = delete;
    Attribution& operator=(const Attribution&) = delete;

   private:
    friend class PendingRequests;
    explicit Attribution(PendingRequests& owner) : owner_(owner) {}
    PendingRequests& owner_;
  };
  [[nodiscard]] Attribution attributeTo(std::optional<quint64> id, bool tentative);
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
  void decided(const protocol::ReplyMatcher::Decision& d, const QVariant& reply);
  void deadlinePassed(quint64 id, int milliseconds);

  QObject* timerParent_;
  Fail report_;
  protocol::ReplyMatcher matcher_;
  std::list<Entry> entries_;  // the requests that wait in time, oldest first
  quint64 nextId_ = 0;
  struct Attributed {
    std::optional<quint64> id;
    bool tentative = false;
  };
  std::optional<Attributed> attributed_;
};

}  // namespace corvane::qt
