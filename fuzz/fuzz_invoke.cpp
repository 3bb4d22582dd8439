// SPDX-License-Identifier: MIT
// Argument lists through invoke on every dispatch id.
#include "automation/failure.h"
#include "fuzz/fuzz_support.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XMControl& control = fuzzing::liveControl();
  fuzzing::Input in(data, size);
  const auto& members = xmControlMembers();
  const MemberInfo& member = members[in.byte() % members.size()];
  // Opening ports is the serial component's business, not the argument handling's.
  if (member.dispid == dispid::InitializeXM) return 0;
  std::vector<Variant> values;
  for (int n = in.byte() % 7; n > 0; --n) values.push_back(in.variant());
  std::vector<Variant*> args;
  for (auto& v : values) args.push_back(in.byte() % 5 == 0 ? nullptr : &v);
  try {
    invoke(control, member.dispid, member.kind, args);
  } catch (const Failure&) {
  }
  return 0;
}
