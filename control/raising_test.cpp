// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <thread>

#include "automation/conversions.h"
#include "automation/dispatch.h"
#include "tests/support/failure_number.h"
#include "tests/support/live_control.h"
#include "time/clock.h"

namespace corvane {
namespace {

using modGlobalVar::RadioState;
using testing::failureNumber;
using testing::LiveControlTest;

using RaisingTest = LiveControlTest;

// Calls the raising routines directly and checks three things: what the handlers see, what the
// state holds afterwards, and which failure comes out. Events are caught by rec, whose handler
// runs while the event is being raised and can read the state or change the arguments. RadioState
// outlives a single test on the same thread, so tests that depend on earlier contents set them
// first. failureNumber gives 0 when nothing fails, which lets good and failing inputs share one
// table.
TEST_F(RaisingTest, HandlersSeeThePreviousValuesAndTheStoreFollowsTheEvent) {
  RadioState.CurrentChannelNumber = 5;
  RadioState.CurrentChannelName = "Old";
  Variant seenNumber, seenName;
  // Reads through the accessors while the event is still being raised, so it must catch 5 and
  // "Old", not the 25 and "Jazz" that are stored afterwards.
  rec.handler = [&](int32_t id, std::span<Variant* const>) {
    if (id != eventid::respMonitorChannelName) return;
    seenNumber = ctl.getCurrentChannelNumber();
    seenName = ctl.getCurrentChannelName();
  };
  Variant number(int16_t{25}), name("Jazz");
  gXMControl->RaiseRespMonitorChannelName(number, name);
  EXPECT_EQ(seenNumber, Variant(int16_t{5}));
  EXPECT_EQ(seenName, Variant("Old"));
  EXPECT_EQ(ctl.getCurrentChannelNumber(), Variant(int16_t{25}));
  EXPECT_EQ(ctl.getCurrentChannelName(), Variant("Jazz"));
  ASSERT_EQ(rec.named("respMonitorChannelName").size(), 1u);
}

// Handlers get pointers to the caller's own Variants, so an assignment through params changes what
// the routine goes on to store.
TEST_F(RaisingTest, WhatAHandlerAssignsIsWhatIsStored) {
  rec.handler = [](int32_t id, std::span<Variant* const> params) {
    if (id == eventid::respMonitorArtistTitle) *params[1] = Variant("Handler's Artist");
    if (id == eventid::respMonitorChannelGenre) *params[0] = Variant("12");
  };
  Variant channel(int16_t{3}), artist("Receiver's Artist"), title("Title"), genre("Rock");
  gXMControl->RaiseRespMonitorArtistTitle(channel, artist, title);
  EXPECT_EQ(ctl.getCurrentArtist(), Variant("Handler's Artist"));
  EXPECT_EQ(ctl.getCurrentTitle(), Variant("Title"));
  gXMControl->RaiseRespMonitorChannelGenre(channel, genre);
  // The first call stored 3. In the second the handler put the text "12" in its place, and the
  // conversion made the number 12 of it.
  EXPECT_EQ(ctl.getCurrentChannelNumber(), Variant(int16_t{12}));
  EXPECT_EQ(ctl.getCurrentGenre(), Variant("Rock"));
}

// Each response is raised once, through gXMControl, and then read through two controls, which must
// agree.
TEST_F(RaisingTest, ControlsOnOneThreadShareOneState) {
  XMControl other;
  // The ID goes in as a number and is read back as text.
  Variant id(int32_t{1234567}), muted(true), channel(int16_t{9});
  gXMControl->RaiseRespRadioID(id);
  gXMControl->RaiseRespMuteSet(muted);
  gXMControl->RaiseRespLabelChangeMonitored(channel);
  for (XMControl* c : {&ctl, &other}) {
    EXPECT_EQ(c->getCurrentRadioID(), Variant("1234567"));
    EXPECT_EQ(c->getCurrentMuted(), Variant(true));
    EXPECT_EQ(c->getCurrentChannelNumber(), Variant(int16_t{9}));
  }
}

TEST(RadioStateAccessors, BeforeAnyResponseGiveEmptyTextsZeroAndFalse) {
  // The state belongs to the thread: a new one has heard nothing yet.
  std::vector<std::string> wrong;
  // The lambda writes to wrong and the test reads it only after join, so the two threads never use
  // it at the same time.
  std::thread([&] {
    XMControl fresh;
    const std::pair<const char*, Variant> expected[] = {
        {"getCurrentArtist", Variant("")},
        {"getCurrentTitle", Variant("")},
        {"getCurrentChannelNumber", Variant(int16_t{0})},
        {"getCurrentChannelName", Variant("")},
        {"getCurrentSongEndTime", Variant("")},
        {"getCurrentSongTotalTime", Variant("")},
        {"getCurrentSongTotalSec", Variant(int16_t{0})},
        {"getCuttentSongStartTime", Variant("")},
        {"getCurrentSongStartTime", Variant("")},
        {"getCurrentMuted", Variant::boolean(0)},
        {"getCurrentGenre", Variant("")},
        {"getCurrentRadioID", Variant("")},
    };
    for (const auto& [name, value] : expected) {
      // Going by name and then by id also checks the accessor's entry in the member table. A name
      // that isn't found yields a text equal to none of the expected values, so it is listed as
      // wrong.
      std::optional<int32_t> id = dispidOfName(fresh.members(), name);
      Variant got = id ? invoke(fresh, *id) : Variant("no such member");
      if (!(got == value)) wrong.push_back(std::string(name) + " gave " + debugString(got));
    }
  }).join();
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

TEST_F(RaisingTest, ChannelChangedStoresTheLeadingNumberUnlessRefused) {
  struct Case {
    Variant channelNumber;
    int16_t stored;
    int32_t failure;
  };
  // Blanks inside a number are skipped and reading stops at the first letter, so " 1 2abc" gives
  // 12. Halves go to the even neighbour: "24.5" gives 24 and 25.5 gives 26. -32768 is the lowest
  // value an int16_t holds, while 40000 is beyond the highest, 32767.
  const Case cases[] = {
      {"Channel Does Not Exist | Could Not Change Channel", 7, 0},
      {"Not Subscribed to Premium Channel | Could Not Change Channel", 7, 0},
      {Variant(int16_t{25}), 25, 0},
      {"25", 25, 0},
      {Variant(int16_t{0}), 0, 0},
      {Variant(), 0, 0},
      {" 1 2abc", 12, 0},
      {"abc", 0, 0},
      {"24.5", 24, 0},
      {Variant(25.5), 26, 0},
      {"-32768", -32768, 0},
      {Variant(int32_t{40000}), 7, err::kOverflow},
      {Variant::null(), 7, err::kInvalidNull},
  };
  for (const auto& c : cases) {
    // A 7 found afterwards means nothing was stored, which holds for the two refusals as well as
    // for the two failing rows.
    RadioState.CurrentChannelNumber = 7;
    rec.clear();
    // The row is const and the routine takes references it may let handlers write to, so it gets
    // copies.
    Variant number = c.channelNumber, conflict(false), ch1(int16_t{0}), ch2(int16_t{0});
    EXPECT_EQ(
        failureNumber([&] { gXMControl->RaiseRespChannelChanged(number, conflict, ch1, ch2); }),
        c.failure)
        << debugString(c.channelNumber);
    EXPECT_EQ(RadioState.CurrentChannelNumber, c.stored) << debugString(c.channelNumber);
    // Failing rows count one event too, because the conversion only starts after the event is out.
    EXPECT_EQ(rec.named("respChannelChanged").size(), 1u);
  }
}

TEST_F(RaisingTest, ChannelInfoStoresOnlyForTheCurrentChannel) {
  struct Case {
    Variant channelNumber;
    bool stored;
    int32_t failure;
  };
  // The channel is compared as a value, so "7" and 7.0 match the current 7. For the same reason
  // 70000, too large for an int16_t, is merely another channel and no overflow.
  const Case cases[] = {
      {Variant(int16_t{8}), false, 0},
      {Variant(int16_t{7}), true, 0},
      {"7", true, 0},
      {Variant(7.0), true, 0},
      {Variant::null(), false, 0},
      {"seven", false, err::kTypeMismatch},
      {Variant(int32_t{70000}), false, 0},
  };
  for (const auto& c : cases) {
    // Clearing the state for each row makes an empty text proof that nothing was stored. "RID"
    // differs from the event's "Other", so an ID taken from this event would show.
    RadioState = {};
    RadioState.CurrentChannelNumber = 7;
    RadioState.CurrentRadioID = "RID";
    Variant number = c.channelNumber, name("Name"), genre("Genre"), artist("Artist"),
            title(int16_t{42}), radioId("Other");
    EXPECT_EQ(failureNumber([&] {
                gXMControl->RaiseRespChannelInfo(number, name, genre, artist, title, radioId);
              }),
              c.failure)
        << debugString(c.channelNumber);
    // The title was passed as the number 42 and has to come back as text.
    const std::string expect[] = {c.stored ? "Name" : "", c.stored ? "Genre" : "",
                                  c.stored ? "Artist" : "", c.stored ? "42" : ""};
    EXPECT_EQ(RadioState.CurrentChannelName, expect[0]) << debugString(c.channelNumber);
    EXPECT_EQ(RadioState.CurrentGenre, expect[1]);
    EXPECT_EQ(RadioState.CurrentArtist, expect[2]);
    EXPECT_EQ(RadioState.CurrentTitle, expect[3]);
    EXPECT_EQ(RadioState.CurrentRadioID, "RID");
    EXPECT_EQ(RadioState.CurrentChannelNumber, 7);
  }
}

// The Null artist stands between the channel number and the title, so the test shows which stores
// ran before the failure and which never did.
TEST_F(RaisingTest, AFailingStoreEndsTheRoutineAfterTheEvent) {
  RadioState.CurrentTitle = "Old Title";
  Variant channel(int16_t{4}), artist = Variant::null(), title("New Title");
  EXPECT_EQ(failureNumber([&] { gXMControl->RaiseRespMonitorArtistTitle(channel, artist, title); }),
            err::kInvalidNull);
  EXPECT_EQ(rec.named("respMonitorArtistTitle").size(), 1u);
  // The new number stays although the routine failed; nothing is rolled back.
  EXPECT_EQ(RadioState.CurrentChannelNumber, 4);
  EXPECT_EQ(RadioState.CurrentTitle, "Old Title");
}

TEST_F(RaisingTest, SongTimeStampsTheArrivalAndWritesTheTotal) {
  struct Case {
    Variant total;
    Variant endTime;
    int16_t totalSec;
    const char* totalTime;
    std::vector<std::string> reports;
  };
  // 205 seconds are 3 * 60 + 25, hence "00:03:25". Negative totals keep their value as seconds but
  // give the time text "-1:-1:00" and one report. The end time is only turned into text, so "x"
  // and -1 are accepted.
  const Case cases[] = {
      {Variant(205.0), "10:03:25", 205, "00:03:25", {}},
      {"205", "10:03:25", 205, "00:03:25", {}},
      {Variant(int16_t{-1}), Variant(int16_t{-1}), -1, "-1:-1:00", {"CalculateTime"}},
      {Variant(-20.0), "09:59:40", -20, "-1:-1:00", {"CalculateTime"}},
      {Variant(100.5), "x", 100, "00:01:40", {}},
  };
  for (const auto& c : cases) {
    RadioState = {};
    rec.clear();
    // Sets the clock for this row, so that the start time can be compared exactly.
    ScopedClock clock("10:00:00");
    Variant channel("12"), format(int16_t{1}), progress(0.0), duration(0.0), total = c.total,
                                                                             endTime = c.endTime;
    gXMControl->RaiseRespMonitorSongTime(channel, format, progress, duration, total, endTime);
    EXPECT_EQ(ctl.getCurrentChannelNumber(), Variant(int16_t{12}));
    // Both spellings of the accessor must give the time of arrival.
    EXPECT_EQ(ctl.getCuttentSongStartTime(), Variant("10:00:00"));
    EXPECT_EQ(ctl.getCurrentSongStartTime(), Variant("10:00:00"));
    EXPECT_EQ(ctl.getCurrentSongEndTime(), Variant(textOf(c.endTime)));
    EXPECT_EQ(ctl.getCurrentSongTotalSec(), Variant(c.totalSec)) << debugString(c.total);
    EXPECT_EQ(ctl.getCurrentSongTotalTime(), Variant(c.totalTime)) << debugString(c.total);
    EXPECT_EQ(reportSources(), c.reports) << debugString(c.total);
    // Any report comes after the event.
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events.front().name, "respMonitorSongTime");
  }
}

// The total is converted last, so "soon" fails when the start and end times are already new.
TEST_F(RaisingTest, SongTimeWithATotalThatIsNoNumberKeepsTheOldTotal) {
  RadioState.CurrentSongTotalSec = 50;
  RadioState.CurrentSongTotalTime = "00:00:50";
  ScopedClock clock("11:00:00");
  Variant channel(int16_t{3}), format(int16_t{1}), progress(0.0), duration(0.0), total("soon"),
      endTime("11:01:00");
  EXPECT_EQ(failureNumber([&] {
              gXMControl->RaiseRespMonitorSongTime(channel, format, progress, duration, total,
                                                   endTime);
            }),
            err::kTypeMismatch);
  EXPECT_EQ(RadioState.CurrentSongStartTime, "11:00:00");
  EXPECT_EQ(RadioState.CurrentSongEndTime, "11:01:00");
  // The seconds and their text both stay at 50, as the failure comes before either is written.
  EXPECT_EQ(RadioState.CurrentSongTotalSec, 50);
  EXPECT_EQ(RadioState.CurrentSongTotalTime, "00:00:50");
}

}  // namespace
}  // namespace corvane
