// SPDX-License-Identifier: MIT
// The README's tables of members and events are held to the one table in code.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "automation/dispatch.h"
#include "automation/events.h"
#include "automation/failure.h"
#include "control/xmcontrol.h"
#include "tests/support/readme.h"

namespace corvane {
namespace {

std::string defaultText(const ParamInfo& p) {
  const Variant& v = *p.defaultValue;
  if (p.type == ParamType::Bool) return v.i2() ? "True" : "False";
  return std::to_string(v.i2());
}

// The methods' table as the README writes it.
testing::TableRows methodRows() {
  testing::TableRows rows;
  for (const MemberInfo& m : xmControlMembers()) {
    std::string name = "`" + m.name + "`";
    if (m.kind == MemberKind::PropertyGet) name += " (get)";
    if (m.kind == MemberKind::PropertyPut) name += " (put)";
    std::string params;
    for (const ParamInfo& p : m.params) {
      if (!params.empty()) params += ", ";
      params += p.name + " (" + paramTypeName(p.type);
      if (p.defaultValue) params += ", optional: " + defaultText(p);
      params += ")";
    }
    rows.push_back({hexId(m.dispid), name, params.empty() ? "—" : params,
                    m.result ? paramTypeName(*m.result) : "—"});
  }
  return rows;
}

// The parameter names of a README cell, without what the parentheses say of each.
std::string namesOnly(const std::string& cell) {
  std::string out;
  int depth = 0;
  for (char c : cell) {
    if (c == '(') ++depth;
    if (depth == 0 && c != ' ') out += c;
    if (c == ')') --depth;
  }
  return out == "—" ? "" : out;
}

TEST(MemberTable, TheReadmeListsEveryMemberWithItsParameters) {
  testing::TableRows expected = methodRows();
  EXPECT_EQ(testing::readmeTable("## Methods"), expected)
      << "the README's table of methods should read:\n"
      << testing::markdownRows(expected);
}

TEST(MemberTable, TheReadmeListsEveryEventWithItsParametersInOrder) {
  testing::TableRows readme = testing::readmeTable("## Events");
  testing::TableRows expected;
  for (const EventInfo& e : xmControlEvents()) {
    std::string names;
    for (const ParamInfo& p : e.params) names += (names.empty() ? "" : ",") + p.name;
    expected.push_back({std::to_string(e.id), "`" + e.name + "`", names});
  }
  for (auto& row : readme)
    if (row.size() == 3) row[2] = namesOnly(row[2]);
  EXPECT_EQ(readme, expected);
}

TEST(MemberTable, LateBoundCallsReachTheTypedMembers) {
  XMControl control;
  // ShowSplash's put and get go through the property's two rows.
  std::vector<Variant> off{Variant::boolean(0)};
  invoke(control, dispid::ShowSplash, MemberKind::PropertyPut, std::vector<Variant*>{&off[0]});
  EXPECT_EQ(control.ShowSplash(), 0);
  EXPECT_EQ(invoke(control, dispid::ShowSplash), Variant::boolean(0));
  // A number passed by reference comes back as the member left it, in its own type.
  Variant seconds(3725.0);
  Variant* args[] = {&seconds};
  EXPECT_EQ(invoke(control, dispid::CalcTime, MemberKind::Method, args), Variant("01:02:05"));
  EXPECT_EQ(seconds.type(), VarType::R8);
  // A copy of the metadata finds its row by id and kind.
  MemberInfo copy = *findMember(xmControlMembers(), dispid::getCurrentMuted, MemberKind::Method);
  EXPECT_EQ(control.callMember(copy, {}).type(), VarType::Bool);
  copy.dispid = 0x12345;
  EXPECT_THROW(control.callMember(copy, {}), Failure);
}

}  // namespace
}  // namespace corvane
