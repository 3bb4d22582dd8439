// SPDX-License-Identifier: MIT
#pragma once
// Which reply of the receiver answers which request, on the C++ standard library alone: the
// one set of rules that the Qt layer (qt/pending_requests_p.*) and corvane-remote (which tells
// each client which of its requests a reply answers) both follow. It keeps no clock and no
// callbacks: its user says when a deadline passes and acts on what it decides.
//
// The receiver answers in order, but a reply names no request, and one may be lost or come
// after its request's deadline. So a reply goes to a request by what it says first: the
// channel it names (for "next" information, the channel after the one asked for, the nearest
// of the candidates), the mute state it reports; the rest by age. A request whose deadline
// passed stays behind to take its own late reply. When a reply could be either that late one
// or the in-time reply of a newer request, it is held for the newer one: a second reply before
// the newer one's deadline is its own, and without one the held reply fulfils it at its
// deadline. A lost reply costs its own request, never the next one's.

#include <cstdint>
#include <list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "automation/variant.h"

namespace corvane::protocol {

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
  int asked = -1;  // the channel asked about, when the reply does not say; -1: none
};

// What an event of the control, as it is raised (its id and positional values), says of whose
// reply it is.
ReplyFacts replyFactsOf(int32_t event, std::span<Variant* const> values);
// What a call of a member (its name, matched as names are, and its arguments) waits for;
// kind 0 when it waits for no reply, or when its arguments do not say what it asked.
Expectation expectationOfCall(std::string_view member,
                              const std::vector<std::optional<Variant>>& args);

class ReplyMatcher {
 public:
  using Id = uint64_t;

  struct Decision {
    enum Kind {
      Nothing,  // no request of its kind can take it
      Fulfil,   // it answers request `id`, which is done
      Hold,     // it may answer request `id`: the next reply or its deadline tells
      Late,     // the late answer of request `id`, which gave up waiting; now forgotten
    };
    Kind kind = Nothing;
    Id id = 0;
  };
  enum class Deadline {
    Gone,  // no such waiting request
    Held,  // the reply it held was its own: it is done, fulfilled with it
    Late,  // it failed, and waits only to take its own late reply
  };

  // Waits for the reply `what` expects; ids are the caller's, each used once.
  void add(Id id, const Expectation& what);
  // Whether the request waits in time (not done, not late); or at all, a late reply included.
  bool waiting(Id id) const;
  bool knows(Id id) const;
  // The request is done otherwise (fulfilled without a reply, failed, cancelled).
  void remove(Id id);
  // Which request a reply answers, by the rules above.
  Decision deliver(const ReplyFacts& reply);
  // The far side, which follows the same rules, says the reply answers `id` (or, tentative, may
  // answer it); taken when `id` waits for a reply of its kind.
  Decision answer(Id id, const ReplyFacts& reply, bool tentative);
  Deadline deadlinePassed(Id id);
  // Forgets the requests that only wait for a late reply.
  void forgetLate();
  // The requests that wait in time, oldest first; `clear` forgets everything.
  std::vector<Id> waitingIds() const;
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    Id id = 0;
    Expectation what;
    bool late = false;
    bool held = false;
  };
  using Iterator = std::list<Entry>::iterator;
  Iterator find(Id id);

  std::list<Entry> entries_;
};

}  // namespace corvane::protocol
