// SPDX-License-Identifier: MIT
#include "automation/dispatch.h"

#include <cctype>
#include <cstdio>
#include <span>
#include <string>

#include "automation/conversions.h"
#include "automation/failure.h"
#include "automation/names.h"

namespace corvane {

// Turns a dispatch id and loosely typed arguments into one callMember call that gets exactly one
// argument of the declared type per declared parameter. The shorter invoke overloads end in the
// one taking VariantRefs, which looks the member up with findMember, checks the count and then
// settles each argument: hasType lets it through as it is, otherwise coerce makes a converted
// copy. Nothing is kept between calls. A Failure on the way leaves the target uncalled, and hexId
// and paramTypeName supply the text for its message.
std::string hexId(int32_t id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<uint32_t>(id));
  return buf;
}

const char* paramTypeName(ParamType type) {
  switch (type) {
    case ParamType::I2:
      return "Integer";
    case ParamType::I4:
      return "Long";
    case ParamType::R8:
      return "Double";
    case ParamType::Bool:
      return "Boolean";
    case ParamType::Str:
      return "String";
    case ParamType::Variant:
      return "Variant";
  }
  return "?";
}

const MemberInfo* findMember(const std::vector<MemberInfo>& members, int32_t dispid,
                             MemberKind kind) {
  // Remembers a property get while the search goes on, so an exact Method entry later in the table
  // still wins. A PropertyPut lookup never falls back.
  const MemberInfo* fallback = nullptr;
  for (const auto& m : members) {
    if (m.dispid != dispid) continue;
    if (m.kind == kind) return &m;
    if (kind == MemberKind::Method && m.kind == MemberKind::PropertyGet) fallback = &m;
  }
  return fallback;
}

std::optional<int32_t> dispidOfName(const std::vector<MemberInfo>& members, std::string_view name) {
  for (const auto& m : members)
    if (sameName(m.name, name)) return m.dispid;
  return std::nullopt;
}

bool hasType(const Variant& value, ParamType type) {
  switch (type) {
    case ParamType::I2:
      return value.type() == VarType::I2;
    case ParamType::I4:
      return value.type() == VarType::I4;
    case ParamType::R8:
      return value.type() == VarType::R8;
    case ParamType::Bool:
      return value.type() == VarType::Bool;
    case ParamType::Str:
      return value.type() == VarType::Str;
    case ParamType::Variant:
      // A Variant parameter takes every type, so invoke hands such an argument on by reference and
      // coerce is not needed for it.
      return true;
  }
  return false;
}

Variant coerce(const Variant& value, ParamType type) {
  switch (type) {
    case ParamType::I2:
      return Variant(toI2(value));
    case ParamType::I4:
      return Variant(toI4(value));
    case ParamType::R8:
      return Variant(toR8(value));
    case ParamType::Bool:
      // A 16-bit integer crosses as the Boolean's own 16 bits: callees test for True (-1)
      // exactly or for any non-zero value, and both must see what the caller passed.
      if (value.type() == VarType::I2) return Variant::boolean(value.i2());
      return Variant::boolean(toBool(value));
    case ParamType::Str:
      return Variant(textOf(value));
    case ParamType::Variant:
      return value;
  }
  return value;
}

Variant invoke(Dispatch& target, int32_t dispid, MemberKind kind, VariantRefs args) {
  const MemberInfo* member = findMember(target.members(), dispid, kind);
  if (!member)
    throw Failure(
        err::kUnknownMember,
        "Object doesn't support this property or method (dispatch id " + hexId(dispid) + ")");
  const auto& params = member->params;
  // Parameters without a default set the lower bound, the full list the upper one: one required
  // and two optional parameters accept 1 to 3 arguments.
  size_t required = 0;
  for (const auto& p : params)
    if (!p.defaultValue) ++required;
  if (args.size() > params.size() || args.size() < required)
    throw Failure(err::kWrongArgumentCount,
                  "Wrong number of arguments for " + member->name + ": " +
                      std::to_string(args.size()) + " given, " +
                      (required == params.size()
                           ? std::to_string(required)
                           : std::to_string(required) + " to " + std::to_string(params.size())) +
                      " expected");

  // Both vectors get their full size up front because passed holds addresses of elements of
  // temporaries; growing that vector later would leave them dangling.
  std::vector<Variant> temporaries(params.size());
  std::vector<Variant*> passed(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    const ParamInfo& p = params[i];
    // Arguments missing at the end and null pointers in between are treated alike from here on.
    Variant* given = i < args.size() ? args[i] : nullptr;
    if (!given) {
      // The count check counts a null pointer as given, so a required argument can still turn out
      // to be missing here.
      if (!p.defaultValue)
        throw Failure(err::kArgumentNotOptional,
                      "Argument not optional: " + p.name + " of " + member->name);
      // The default is copied into a temporary, so a callee that assigns to the parameter leaves
      // the member table unchanged.
      temporaries[i] = coerce(*p.defaultValue, p.type);
      passed[i] = &temporaries[i];
    } else if (hasType(*given, p.type)) {
      passed[i] = given;
    } else {
      try {
        temporaries[i] = coerce(*given, p.type);
      } catch (const Failure& f) {
        // The number is kept so that hosts can still tell an overflow (6) from a type mismatch
        // (13); just the description grows.
        throw Failure(f.number(), f.description() + " (argument " + p.name + " of " + member->name +
                                      " expects " + paramTypeName(p.type) + ", got " +
                                      debugString(*given) + ")");
      }
      passed[i] = &temporaries[i];
    }
  }
  return target.callMember(*member, passed);
}

// The interfaces of the first release took std::span<Variant* const>, which VariantRefs
// replaced with the same layout: the old name stays for the hosts built then.
CORVANE_EXPORT Variant invoke(Dispatch& target, int32_t dispid, MemberKind kind,
                              std::span<Variant* const> args);
Variant invoke(Dispatch& target, int32_t dispid, MemberKind kind, std::span<Variant* const> args) {
  // The explicit VariantRefs selects the main overload; passing args unchanged would pick this one
  // again and recurse without end.
  return invoke(target, dispid, kind, VariantRefs(args));
}

Variant invoke(Dispatch& target, int32_t dispid, std::vector<Variant>& args) {
  std::vector<Variant*> refs;
  refs.reserve(args.size());
  // The pointers refer to the caller's own elements, which is how a callee's assignment shows up
  // in args after the call.
  for (auto& a : args) refs.push_back(&a);
  return invoke(target, dispid, MemberKind::Method, VariantRefs(refs));
}

Variant invoke(Dispatch& target, int32_t dispid) {
  // The overload below takes a non-const reference, so it needs a named vector and not a
  // temporary.
  std::vector<Variant> none;
  return invoke(target, dispid, none);
}

}  // namespace corvane
