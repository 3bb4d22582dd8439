// SPDX-License-Identifier: MIT
// A request as a call of the control's member, run here or sent as a line.

#include <QString>

#include "automation/dispatch.h"
#include "automation/failure.h"
#include "control/xmcontrol.h"
#include "qt/link_p.h"
#include "qt/values.h"

namespace corvane::qt {
namespace {

// Builds commands from a member number or a name, and runs them on a control. callOf() fills in
// both number and name, while callNamed() converts Qt arguments and keeps a conversion failure
// inside the command. runCommand() throws that failure first, then prefers an in-process function,
// and otherwise dispatches by number, looking the name up in the control when the number is 0.
struct MemberRow {
  int32_t id;
  const char* name;
};
#define CORVANE_MEMBER_ROW_(name, id, ...) MemberRow{id, #name},
#define CORVANE_IGNORE_(...)
constexpr MemberRow kMembers[] = {CORVANE_XMCONTROL_MEMBERS(
    CORVANE_MEMBER_ROW_, CORVANE_MEMBER_ROW_, CORVANE_IGNORE_, CORVANE_IGNORE_)};
#undef CORVANE_MEMBER_ROW_
#undef CORVANE_IGNORE_

}  // namespace

// Scans the table in order; an id without a row gives an empty name.
std::string memberName(int32_t member) {
  for (const MemberRow& row : kMembers)
    if (row.id == member) return row.name;
  return {};
}

Command callOf(int32_t member, std::vector<std::optional<Variant>> args) {
  Command c;
  c.member = member;
  c.name = memberName(member);
  c.args = std::move(args);
  return c;
}

Command callNamed(const QString& member, const QVariantList& args) {
  Command c;
  c.name = member.toStdString();
  c.args.reserve(static_cast<size_t>(args.size()));
  // An argument that has no automation form fails the call where it runs, as locally.
  try {
    for (const QVariant& a : args)
      c.args.push_back(a.isValid() ? std::optional<Variant>(toVariant(a)) : std::nullopt);
  } catch (const Failure& f) {
    // Arguments converted before the failing one stay in args; a nonzero number here makes
    // runCommand() throw before it uses them.
    c.unpassable = f.number();
    c.unpassableWhy = f.description();
  }
  return c;
}

QVariant runCommand(Component& control, const Command& command) {
  if (command.unpassable) throw Failure(command.unpassable, command.unpassableWhy);
  if (command.inProcess) return command.inProcess(control);
  int32_t member = command.member;
  if (member == 0) {
    const std::optional<int32_t> id = dispidOfName(control.members(), command.name);
    if (!id) throw Failure(err::kUnknownMember, "The control has no member named " + command.name);
    member = *id;
  }
  std::vector<Variant> values;
  values.reserve(command.args.size());
  // An omitted argument still takes a slot, so both vectors keep the same indexes.
  for (const auto& a : command.args) values.push_back(a.value_or(Variant()));
  std::vector<Variant*> pointers;
  pointers.reserve(values.size());
  // Pointers are taken only once values is complete, as they point into its storage. Arguments {5,
  // omitted} give {&values[0], nullptr}, so an omitted argument stays distinct from an empty
  // Variant.
  for (size_t i = 0; i < values.size(); ++i)
    pointers.push_back(command.args[i] ? &values[i] : nullptr);
  return toQVariant(invoke(control, member, MemberKind::Method, pointers));
}

}  // namespace corvane::qt
