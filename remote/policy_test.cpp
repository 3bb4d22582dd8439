// SPDX-License-Identifier: MIT
// What a client on the network may call, judged over every member the control has.
#include <gtest/gtest.h>

#include <map>

#include "control/xmcontrol.h"
#include "remote/bridge.h"

namespace corvane::remote {
namespace {

TEST(NetworkPolicy, EveryMemberOfTheControlIsJudgedAndOnlyThoseThatDriveTheReceiverAreFree) {
  // The members that reach beyond the receiver, and the option that lets each one in; every
  // other member of the control must be free and every one of these refused without it.
  enum Needs { Lifecycle, Raw };
  const std::map<std::string, Needs> guarded = {
      {"SendCommand", Raw},
      {"SendRawCommand", Raw},
      {"SendRawCommandWithHeadAndTailAsHex", Raw},
      {"SendRawCommandWithOutHeadAndTailAsHex", Raw},
      {"InitializeXM", Lifecycle},
      {"CloseXM", Lifecycle},
  };
  const Policy closed;
  Policy lifecycle;
  lifecycle.lifecycle = true;
  Policy raw;
  raw.raw = true;
  size_t seen = 0;
  for (const MemberInfo& m : xmControlMembers()) {
    std::string lower = m.name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const auto it = guarded.find(m.name);
    for (const std::string& spelling : {m.name, lower}) {
      if (it == guarded.end()) {
        EXPECT_EQ(refusedMember(closed, xmControlMembers(), spelling), std::nullopt) << spelling;
        continue;
      }
      ++seen;
      const auto refused = refusedMember(closed, xmControlMembers(), spelling);
      ASSERT_TRUE(refused) << spelling;
      EXPECT_NE(refused->find(it->second == Raw ? "--allow-raw" : "--allow-lifecycle"),
                std::string::npos)
          << *refused;
      EXPECT_EQ(refusedMember(it->second == Raw ? raw : lifecycle, xmControlMembers(), spelling),
                std::nullopt)
          << spelling;
      EXPECT_TRUE(refusedMember(it->second == Raw ? lifecycle : raw, xmControlMembers(), spelling))
          << spelling;
    }
  }
  // Every guarded name is a member of the control, in both spellings.
  EXPECT_EQ(seen, 2 * guarded.size());
  // What is not a member is left to the session, which says so.
  EXPECT_EQ(refusedMember(closed, xmControlMembers(), "NoSuchMember"), std::nullopt);
}

}  // namespace
}  // namespace corvane::remote
