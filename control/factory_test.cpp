// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>

#include "control/xmcontrol.h"

// Checks the library's C entry point for creating controls: the right ProgID, in any case, gives
// an XMControl, and other texts or a null pointer give null. The declaration is repeated here and
// must match the definition.
extern "C" corvane::Component* corvane_create_component(const char* progId);

namespace corvane {
namespace {

TEST(Factory, CreatesXMControlForItsProgIdInAnyCase) {
  for (const char* id : {"Corvane.XMControl", "corvane.xmcontrol", "CORVANE.XMCONTROL"}) {
    // The object comes from new and belongs to the caller.
    std::unique_ptr<Component> c(corvane_create_component(id));
    ASSERT_NE(c, nullptr) << id;
    EXPECT_NE(dynamic_cast<XMControl*>(c.get()), nullptr) << id;
  }
}

TEST(Factory, CreatesNothingForOtherProgIds) {
  for (const char* id :
       {"", "Corvane.XMControl2", "Corvane", "Other.XMControl", " Corvane.XMControl"})
    EXPECT_EQ(corvane_create_component(id), nullptr) << '"' << id << '"';
  EXPECT_EQ(corvane_create_component(nullptr), nullptr);
}

}  // namespace
}  // namespace corvane
