// SPDX-License-Identifier: MIT
#include "protocol/reply_matching.h"

#include <algorithm>

#include "automation/conversions.h"
#include "automation/failure.h"
#include "automation/names.h"
#include "control/xmcontrol.h"
#include "control/xmcontrol_internal.h"

namespace corvane::protocol {
namespace {

// How many requests of one kind may wait for a late reply; older ones are forgotten.
constexpr int kLateRepliesKept = 8;
// Channel numbers are bytes; "next" steps through them in order and wraps.
constexpr int kChannels = 256;

// The control marks a field it has no value for with the 16-bit integer -1.
bool notAvailable(const Variant& v) {
  return v.isEmpty() || (v.type() == VarType::I2 && v.i2() == -1);
}

std::optional<int> optionalInt(const Variant& v) {
  if (notAvailable(v)) return std::nullopt;
  try {
    if (v.isNumber()) return static_cast<int>(roundHalfEven(toR8(v)));
    if (v.type() == VarType::Str)
      if (auto n = parseNumber(v.str())) return static_cast<int>(roundHalfEven(*n));
  } catch (const Failure&) {
  }
  return std::nullopt;
}

std::optional<std::string> optionalText(const Variant& v) {
  if (notAvailable(v) || v.isNull()) return std::nullopt;
  try {
    std::string t = textOf(v);
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!t.empty() && space(t.back())) t.pop_back();
    t.erase(t.begin(), std::find_if_not(t.begin(), t.end(), space));
    return t;
  } catch (const Failure&) {
    return std::nullopt;
  }
}

// A channel change names its channel only when it changed: a refusal carries its words where
// the first channel would be, and a reply without them says nothing of what happened.
std::optional<int> changedChannel(std::span<Variant* const> p) {
  if (p.size() < 3) return std::nullopt;
  const std::optional<std::string> first = optionalText(*p[2]);
  if (!first) return std::nullopt;
  for (const char* refusal : {modResponse::kChannelDoesNotExist, modResponse::kNotSubscribed})
    if (*first == refusal) return std::nullopt;
  return optionalInt(*p[0]);
}

std::optional<int> argument(const std::vector<std::optional<Variant>>& args, size_t i) {
  if (i >= args.size() || !args[i]) return std::nullopt;
  return optionalInt(*args[i]);
}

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

ReplyFacts replyFactsOf(int32_t event, std::span<Variant* const> p) {
  ReplyFacts facts;
  facts.kind = event;
  switch (event) {
    case eventid::respChannelChanged:
      facts.channel = changedChannel(p);
      break;
    case eventid::respChannelInfo:
    case eventid::respLabelChangeMonitored:
      // Read as a number, 0 when it is none.
      if (!p.empty()) facts.channel = optionalInt(*p[0]).value_or(0);
      break;
    case eventid::respMuteSet:
      if (!p.empty()) facts.reported = p[0]->isNumber() && toBool(*p[0]) != 0;
      break;
    default:
      break;
  }
  return facts;
}

Expectation expectationOfCall(std::string_view member,
                              const std::vector<std::optional<Variant>>& args) {
  // The requests of the Qt layer (qt/receiver.cpp), each by the member it calls.
  struct Row {
    const char* member;
    int32_t kind;
    Expectation::Match match;
  };
  static constexpr Row kRows[] = {
      {"PowerUpXM", eventid::respPoweredOn, Expectation::Any},
      {"PowerDownXM", eventid::respPoweredOff, Expectation::Any},
      {"ChangeChannelXM", eventid::respChannelChanged, Expectation::Channel},
      {"SetMuteXM", eventid::respMuteSet, Expectation::State},
      {"GetChannelInformationXM", eventid::respChannelInfo, Expectation::Channel},
      {"GetExtendedChannelInformationXM", eventid::respExtendedChannelInfo, Expectation::Any},
      {"MonitorLabelChangeXM", eventid::respLabelChangeMonitored, Expectation::Channel},
      {"GetRadioIDXM", eventid::respRadioID, Expectation::Any},
      {"GetChipsetInformation", eventid::respGetChipsetInfo, Expectation::Any},
      {"GetSignalInformationXM", eventid::respExtendedSignalQuality, Expectation::Any},
  };
  const Row* row = nullptr;
  for (const Row& r : kRows)
    if (sameName(member, r.member)) row = &r;
  if (!row) return {};
  Expectation e;
  e.kind = row->kind;
  e.match = row->match;
  const std::optional<int> first = argument(args, 0);
  switch (row->kind) {
    case eventid::respMuteSet:
      if (!first) return {};
      e.value = *first == Mute ? 1 : 0;
      break;
    case eventid::respChannelInfo:
      if (!first) return {};
      e.value = *first;
      // The second argument asks for the channel after this one.
      if (args.size() > 1 && args[1] && args[1]->isNumber() && toBool(*args[1]) != 0)
        e.match = Expectation::After;
      break;
    case eventid::respExtendedChannelInfo:
      if (!first) return {};
      e.asked = *first;
      break;
    default:
      if (e.match == Expectation::Channel) {
        if (!first) return {};
        e.value = *first;
      }
      break;
  }
  return e;
}

void ReplyMatcher::add(Id id, const Expectation& what) {
  entries_.push_back(Entry{id, what, false, false});
}

ReplyMatcher::Iterator ReplyMatcher::find(Id id) {
  return std::find_if(entries_.begin(), entries_.end(),
                      [id](const Entry& e) { return e.id == id && !e.late; });
}

bool ReplyMatcher::waiting(Id id) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [id](const Entry& e) { return e.id == id && !e.late; });
}

bool ReplyMatcher::knows(Id id) const {
  return std::any_of(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
}

void ReplyMatcher::remove(Id id) {
  entries_.remove_if([id](const Entry& e) { return e.id == id; });
}

ReplyMatcher::Decision ReplyMatcher::deliver(const ReplyFacts& facts) {
  // The requests it can answer, those it fits best only.
  std::vector<std::pair<Iterator, Fit>> fits;
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->what.kind == facts.kind)
      if (const std::optional<Fit> fit = fitOf(it->what, facts)) fits.emplace_back(it, *fit);
  if (fits.empty()) return {};
  const int best = std::min_element(fits.begin(), fits.end(), [](const auto& a, const auto& b) {
                     return a.second.distance < b.second.distance;
                   })->second.distance;
  std::erase_if(fits, [best](const auto& f) { return f.second.distance != best; });

  auto waiter =
      std::find_if(fits.begin(), fits.end(), [](const auto& f) { return !f.first->late; });
  if (waiter == fits.end()) {
    // The answer to a request that gave up waiting: dropped, not given to a newer one.
    const Id late = fits.front().first->id;
    entries_.erase(fits.front().first);
    return {Decision::Late, late};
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
  const Id id = target->id;
  if (olderLate.empty()) {
    entries_.erase(target);
    return {Decision::Fulfil, id};
  }
  // The late reply of an older request, or this one's own with the older one's lost: the
  // next reply tells, or this one's deadline does.
  entries_.erase(olderLate.front());
  target->held = true;
  return {Decision::Hold, id};
}

ReplyMatcher::Decision ReplyMatcher::answer(Id id, const ReplyFacts& reply, bool tentative) {
  const auto it =
      std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
  if (it == entries_.end() || it->what.kind != reply.kind) return {};
  if (it->late) {
    entries_.erase(it);
    return {Decision::Late, id};
  }
  if (tentative) {
    it->held = true;
    return {Decision::Hold, id};
  }
  entries_.erase(it);
  return {Decision::Fulfil, id};
}

ReplyMatcher::Deadline ReplyMatcher::deadlinePassed(Id id) {
  const auto it = find(id);
  if (it == entries_.end()) return Deadline::Gone;
  if (it->held) {
    // No second reply came: the one held arrived in time and was its own.
    entries_.erase(it);
    return Deadline::Held;
  }
  it->late = true;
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
  return Deadline::Late;
}

void ReplyMatcher::forgetLate() {
  entries_.remove_if([](const Entry& e) { return e.late; });
}

std::vector<ReplyMatcher::Id> ReplyMatcher::waitingIds() const {
  std::vector<Id> out;
  for (const Entry& e : entries_)
    if (!e.late) out.push_back(e.id);
  return out;
}

}  // namespace corvane::protocol
