// corvane-remote as its clients meet it: the real program, the real simulator, WebSocket
// clients on loopback.
#include <gtest/gtest.h>

#include "remote/remote_testing.h"
#include "tests/support/qt_app.h"

namespace corvane::remote::testing {
namespace {

struct RemoteTest : ::testing::Test {
  RemoteTest() { corvane::testing::ensureQtApp(); }
};

TEST_F(RemoteTest, TwoClientsHearTheSameEventsAndEachGetsOnlyItsOwnResults) {
  RemoteUnderTest remote;
  auto a = remote.client();
  auto b = remote.client();
  ASSERT_TRUE(has(*a, "state"));
  ASSERT_TRUE(has(*b, "state"));
  EXPECT_EQ(first(*a, "state")["state"]["connection"], "Open");
  a->sendText("GetRadioIDXM\nwait respRadioID");
  b->sendText("getCurrentChannelNumber");
  ASSERT_TRUE(waitFor([&] { return has(*b, "event", "respRadioID") && has(*a, "event", "respRadioID"); }));
  EXPECT_TRUE(has(*a, "call", "GetRadioIDXM"));
  EXPECT_FALSE(has(*b, "call", "GetRadioIDXM"));
  EXPECT_TRUE(has(*b, "call", "getCurrentChannelNumber"));
  EXPECT_FALSE(has(*a, "call", "getCurrentChannelNumber"));
  EXPECT_EQ(first(*b, "event", "respRadioID")["params"]["RadioID"]["v"], "CV4R7Q2M");
}

}  // namespace
}  // namespace corvane::remote::testing
