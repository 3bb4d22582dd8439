// SPDX-License-Identifier: MIT
#include "protocol/reply_matching.h"

#include <gtest/gtest.h>

#include "control/xmcontrol.h"
#include "control/xmcontrol_internal.h"

namespace corvane::protocol {
namespace {

using D = ReplyMatcher::Decision;

Expectation tuneTo(int channel) {
  return {eventid::respChannelChanged, Expectation::Channel, channel};
}
ReplyFacts tuned(std::optional<int> channel) {
  return {eventid::respChannelChanged, channel, std::nullopt};
}
ReplyFacts info(int channel) {
  return {eventid::respChannelInfo, channel, std::nullopt};
}

void expectDecision(const D& d, D::Kind kind, ReplyMatcher::Id id) {
  EXPECT_EQ(d.kind, kind);
  if (kind != D::Nothing) {
    EXPECT_EQ(d.id, id);
  }
}

// Each reply goes to the request it names, a refusal to the oldest that can take it, and
// "next" information to the request it is nearest after.
TEST(ReplyMatcher, AReplyGoesToTheRequestItNamesElseToTheOldest) {
  ReplyMatcher m;
  m.add(1, tuneTo(99));
  m.add(2, tuneTo(33));
  m.add(3, {eventid::respChannelInfo, Expectation::After, 5});
  m.add(4, {eventid::respChannelInfo, Expectation::After, 20});
  m.add(5, {eventid::respMuteSet, Expectation::State, 1});
  m.add(6, {eventid::respMuteSet, Expectation::State, 0});
  m.add(7, {eventid::respRadioID, Expectation::Any, 0});
  expectDecision(m.deliver(tuned(33)), D::Fulfil, 2);
  expectDecision(m.deliver(tuned(std::nullopt)), D::Fulfil, 1);
  expectDecision(m.deliver(tuned(std::nullopt)), D::Nothing, 0);
  expectDecision(m.deliver(info(26)), D::Fulfil, 4);  // 6 after 20, 21 after 5
  expectDecision(m.deliver(info(8)), D::Fulfil, 3);
  expectDecision(m.deliver({eventid::respMuteSet, std::nullopt, false}), D::Fulfil, 6);
  expectDecision(m.deliver({eventid::respMuteSet, std::nullopt, true}), D::Fulfil, 5);
  expectDecision(m.deliver({eventid::respRadioID, std::nullopt, std::nullopt}), D::Fulfil, 7);
  EXPECT_TRUE(m.waitingIds().empty());
}

// A request past its deadline takes its own late reply and no newer one's; when a reply could
// be either, the newer one holds it until the next reply or its own deadline tells.
TEST(ReplyMatcher, LateRepliesGoToTheirOwnRequestAndDoubtfulOnesAreHeld) {
  struct Case {
    const char* what;
    ReplyFacts first;
    D::Kind firstDecision;
    std::optional<ReplyFacts> second;  // else the newer one's deadline passes
    D::Kind secondDecision;
  } cases[] = {
      // The older asked for 8 and gave up: an 8 answers both at once, the newer in time.
      {"named", tuned(8), D::Fulfil, std::nullopt, D::Nothing},
      // A refusal names nothing: the late one's, or the newer's with the late one's lost.
      {"refusal, then a second", tuned(std::nullopt), D::Hold, tuned(std::nullopt), D::Fulfil},
      {"refusal, then the deadline", tuned(std::nullopt), D::Hold, std::nullopt, D::Nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplyMatcher m;
    m.add(1, tuneTo(8));
    EXPECT_EQ(m.deadlinePassed(1), ReplyMatcher::Deadline::Late);
    EXPECT_FALSE(m.waiting(1));
    EXPECT_TRUE(m.knows(1));
    m.add(2, tuneTo(8));
    expectDecision(m.deliver(c.first), c.firstDecision, 2);
    EXPECT_FALSE(m.knows(1));
    if (c.firstDecision == D::Fulfil) continue;
    if (c.second)
      expectDecision(m.deliver(*c.second), c.secondDecision, 2);
    else
      EXPECT_EQ(m.deadlinePassed(2), ReplyMatcher::Deadline::Held);
    EXPECT_FALSE(m.knows(2));
  }

  // A late reply alone is its own request's, dropped with it, and the newer still waits.
  ReplyMatcher m;
  m.add(1, tuneTo(8));
  m.deadlinePassed(1);
  m.add(2, tuneTo(12));
  expectDecision(m.deliver(tuned(8)), D::Late, 1);
  EXPECT_TRUE(m.waiting(2));
  // Only the latest few wait for their late replies: requests whose replies never come hold
  // nothing up for long.
  for (ReplyMatcher::Id id = 10; id < 40; ++id) {
    m.add(id, tuneTo(int(id)));
    m.deadlinePassed(id);
  }
  EXPECT_FALSE(m.knows(10));
  EXPECT_TRUE(m.knows(39));
  EXPECT_EQ(m.deadlinePassed(39), ReplyMatcher::Deadline::Gone);
}

// The far side's word on whose a reply is: taken by a request of its kind only.
TEST(ReplyMatcher, AnAnswerTheFarSideAttributesGoesToThatRequestAlone) {
  ReplyMatcher m;
  m.add(1, tuneTo(8));
  m.add(2, tuneTo(8));
  m.add(3, tuneTo(4));
  expectDecision(m.answer(2, tuned(8), true), D::Hold, 2);
  expectDecision(m.answer(2, tuned(8), false), D::Fulfil, 2);
  expectDecision(m.answer(1, info(8), false), D::Nothing, 0);
  expectDecision(m.answer(9, tuned(8), false), D::Nothing, 0);
  m.deadlinePassed(3);
  expectDecision(m.answer(3, tuned(4), false), D::Late, 3);
  EXPECT_EQ(m.waitingIds(), std::vector<ReplyMatcher::Id>{1});
}

TEST(ReplyMatcher, CallsAndEventsSayWhatTheyAskAndAnswer) {
  using Args = std::vector<std::optional<Variant>>;
  struct Call {
    const char* member;
    Args args;
    int32_t kind;
    Expectation::Match match;
    int value;
  } calls[] = {
      {"ChangeChannelXM", {Variant(8)}, eventid::respChannelChanged, Expectation::Channel, 8},
      {"changechannelxm",
       {Variant("12"), Variant(0)},
       eventid::respChannelChanged,
       Expectation::Channel,
       12},
      {"GetChannelInformationXM",
       {Variant(5), Variant(true), Variant(0)},
       eventid::respChannelInfo,
       Expectation::After,
       5},
      {"GetChannelInformationXM",
       {Variant(5), Variant(false)},
       eventid::respChannelInfo,
       Expectation::Channel,
       5},
      {"SetMuteXM", {Variant(int32_t{Mute})}, eventid::respMuteSet, Expectation::State, 1},
      {"SetMuteXM", {Variant(int32_t{UnMute})}, eventid::respMuteSet, Expectation::State, 0},
      {"MonitorLabelChangeXM",
       {Variant(8), Variant(1)},
       eventid::respLabelChangeMonitored,
       Expectation::Channel,
       8},
      {"PowerUpXM", {}, eventid::respPoweredOn, Expectation::Any, 0},
      // What a call's arguments do not say, it cannot be matched by.
      {"ChangeChannelXM", {std::nullopt}, 0, Expectation::Any, 0},
      {"getCurrentArtist", {}, 0, Expectation::Any, 0},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.member);
    const Expectation e = expectationOfCall(c.member, c.args);
    EXPECT_EQ(e.kind, c.kind);
    if (c.kind == 0) continue;
    EXPECT_EQ(e.match, c.match);
    EXPECT_EQ(e.value, c.value);
  }
  EXPECT_EQ(expectationOfCall("GetExtendedChannelInformationXM", {Variant(26)}).asked, 26);

  const Variant no = Variant(false);
  struct Reply {
    int32_t event;
    std::vector<Variant> values;
    std::optional<int> channel;
    std::optional<bool> reported;
  } replies[] = {
      {eventid::respChannelChanged, {Variant("033"), no, Variant("033"), Variant("000")}, 33, {}},
      {eventid::respChannelChanged,
       {Variant(modResponse::kChannelDoesNotExist), no, Variant(modResponse::kChannelDoesNotExist),
        Variant(modResponse::kChannelDoesNotExist)},
       std::nullopt,
       {}},
      {eventid::respChannelChanged,
       {Variant(int16_t{-1}), no, Variant(modResponse::kNotSubscribed), Variant(int16_t{-1})},
       std::nullopt,
       {}},
      {eventid::respChannelInfo, {Variant(int16_t{26}), Variant("Low Frequency")}, 26, {}},
      {eventid::respChannelInfo, {Variant(int16_t{-1})}, 0, {}},
      {eventid::respMuteSet, {Variant(true)}, {}, true},
      {eventid::respMuteSet, {Variant("yes")}, {}, false},
      {eventid::respRadioID, {Variant("RADIO123")}, {}, {}},
  };
  for (Reply& r : replies) {
    SCOPED_TRACE(r.event);
    std::vector<Variant*> raised;
    for (Variant& v : r.values) raised.push_back(&v);
    const ReplyFacts f = replyFactsOf(r.event, raised);
    EXPECT_EQ(f.kind, r.event);
    EXPECT_EQ(f.channel, r.channel);
    EXPECT_EQ(f.reported, r.reported);
  }
}

}  // namespace
}  // namespace corvane::protocol
