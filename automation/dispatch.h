// SPDX-License-Identifier: MIT
#pragma once
// Dispatch metadata and late-bound calls by dispatch id.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/export.h"
#include "automation/variant.h"
#include "automation/variant_refs.h"

namespace corvane {

enum class ParamType { I2, I4, R8, Bool, Str, Variant };
enum class MemberKind { Method, PropertyGet, PropertyPut };

struct ParamInfo {
  std::string name;
  ParamType type = ParamType::Variant;
  std::optional<Variant> defaultValue;  // present for an optional parameter
  bool byRef = true;
};

struct MemberInfo {
  std::string name;
  MemberKind kind = MemberKind::Method;
  int32_t dispid = 0;
  std::vector<ParamInfo> params;
  std::optional<ParamType> result;  // nothing for a member without a result
};

CORVANE_EXPORT const char* paramTypeName(ParamType type);
// A dispatch id as it is written everywhere: 0x and eight upper-case hex digits.
CORVANE_EXPORT std::string hexId(int32_t id);

// An object that can be called late-bound.
class CORVANE_EXPORT Dispatch {
 public:
  virtual ~Dispatch() = default;
  virtual const std::vector<MemberInfo>& members() const = 0;
  // Runs a member with one argument per declared parameter, each of the declared type.
  virtual Variant callMember(const MemberInfo& member, VariantRefs args) = 0;
};

// A member by dispatch id. A method call also finds a property get of that id.
CORVANE_EXPORT const MemberInfo* findMember(const std::vector<MemberInfo>& members, int32_t dispid,
                                            MemberKind kind);
// The dispatch id of a name, matched without regard to case.
CORVANE_EXPORT std::optional<int32_t> dispidOfName(const std::vector<MemberInfo>& members,
                                                   std::string_view name);

// The value converted to a parameter type; fails as the conversion does.
CORVANE_EXPORT Variant coerce(const Variant& value, ParamType type);
CORVANE_EXPORT bool hasType(const Variant& value, ParamType type);

// Calls by dispatch id. Arguments are passed by reference: an argument that already has the
// declared type (or any argument of a Variant parameter) is handed on itself, so a callee
// that assigns to it changes the caller's value; others are converted into a temporary.
// A null pointer is an omitted argument, filled with the parameter's default. Fails with a
// clear message on an unknown id, a wrong number of arguments or an unconvertible argument.
CORVANE_EXPORT Variant invoke(Dispatch& target, int32_t dispid, MemberKind kind, VariantRefs args);
// The same for a method or property get with the arguments given as values.
CORVANE_EXPORT Variant invoke(Dispatch& target, int32_t dispid, std::vector<Variant>& args);
CORVANE_EXPORT Variant invoke(Dispatch& target, int32_t dispid);

}  // namespace corvane
