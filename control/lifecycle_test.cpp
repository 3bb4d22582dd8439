// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <set>

#include "automation/dispatch.h"
#include "control/xmcontrol_internal.h"

namespace corvane {
namespace {

// Checks the published member and event tables, the storing of ShowSplash, the fixed size of the
// control and the clearing of the global live instance. A member is identified by dispid and kind
// together, since a property's get and put share one dispid. The tests build their controls
// directly and open no port; gXMControl is the state they could leave behind, and the last test
// ends with it null.
TEST(MemberTable, PublishesEveryMemberOnce) {
  const auto& members = xmControlMembers();
  std::set<std::pair<int32_t, MemberKind>> seen;
  for (const auto& m : members) EXPECT_TRUE(seen.insert({m.dispid, m.kind}).second) << m.name;
  EXPECT_EQ(members.size(), 37u);  // ShowSplash counts twice, as its get and its put
  EXPECT_EQ(xmControlEvents().size(), 26u);
  EXPECT_EQ(dispidOfName(members, "getcuttentsongstarttime"), dispid::getCuttentSongStartTime);
  EXPECT_EQ(dispidOfName(members, "GetCurrentSongStartTime"), dispid::getCurrentSongStartTime);
  const MemberInfo* powerUp = findMember(members, dispid::PowerUpXM, MemberKind::Method);
  ASSERT_NE(powerUp, nullptr);
  EXPECT_EQ(powerUp->params.back().name, "SendMagicCompatibalityBytes");
  EXPECT_EQ(*powerUp->params.back().defaultValue, Variant::boolean(-1));
}

TEST(Lifecycle, ShowSplashPersistsUnderItsKeyWithoutRegardToCase) {
  XMControl ctl;
  EXPECT_EQ(ctl.ShowSplash(), -1);

  PropertyBag stored;
  // False differs from the default given as third argument, and the key's case differs from the
  // one the control uses.
  stored.write("showsplashoninit", Variant(false), Variant(true));
  ctl.ReadProperties(stored);
  EXPECT_EQ(ctl.ShowSplash(), 0);
  EXPECT_EQ(invoke(ctl, dispid::ShowSplash), Variant::boolean(0));

  PropertyBag empty;
  // Nothing is stored here, so the False read before must give way to the default.
  ctl.ReadProperties(empty);
  EXPECT_EQ(ctl.ShowSplash(), -1);

  int16_t off = 0;
  ctl.ShowSplash(off);
  PropertyBag written;
  ctl.WriteProperties(written);
  EXPECT_EQ(written.read("SHOWSPLASHONINIT", Variant()), Variant::boolean(0));
  ctl.InitProperties();
  EXPECT_EQ(ctl.ShowSplash(), -1);
}

TEST(Lifecycle, ResizeAlwaysTakesTheIconsSize) {
  XMControl ctl;
  for (auto [w, h] : {std::pair{5000, 10}, std::pair{0, 0}, std::pair{1095, 1095}}) {
    ctl.setExtent(w, h);
    ctl.Resize();
    EXPECT_EQ(ctl.width(), 1095);
    EXPECT_EQ(ctl.height(), 1095);
    EXPECT_EQ(ctl.picture().left, 0);
    EXPECT_EQ(ctl.picture().top, 0);
  }
}

TEST(Lifecycle, TheLiveInstanceNeverOutlivesItsControl) {
  {
    XMControl a;
    gXMControl = &a;
    XMControl b;
    // b is not the recorded instance, yet its Terminate clears the pointer to a.
    b.Terminate();  // clears whatever instance is recorded
    EXPECT_EQ(gXMControl, nullptr);
    // Recorded again, so that this time the end of the scope has to clear it; otherwise it would
    // point to a destroyed control.
    gXMControl = &a;
  }
  EXPECT_EQ(gXMControl, nullptr);
}

}  // namespace
}  // namespace corvane
