// SPDX-License-Identifier: MIT
// The published tables of _XMControl and __XMControl, and the late-bound calls, all read from
// the one table in xmcontrol.h.
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "automation/failure.h"
#include "control/xmcontrol.h"

namespace corvane {
namespace {

// The words the table writes for results and Boolean defaults.
constexpr std::optional<ParamType> kResultNone;
constexpr std::optional<ParamType> kResultBool = ParamType::Bool;
constexpr std::optional<ParamType> kResultVariant = ParamType::Variant;
constexpr int16_t True = -1;
constexpr int16_t False = 0;

ParamInfo required(const char* name, ParamType type) {
  return ParamInfo{name, type, std::nullopt, true};
}
// Every default of the table is a 16-bit number, or a Boolean for a Boolean parameter.
ParamInfo optional(const char* name, ParamType type, int16_t value) {
  return ParamInfo{name, type, type == ParamType::Bool ? Variant::boolean(value) : Variant(value),
                   true};
}

// A typed view of one argument: the member works on a value of its own type, which is written
// back into the argument when the call ends.
template <class T>
class ArgRef {
 public:
  explicit ArgRef(Variant* v) : v_(v), value_(read(*v)) {}
  ~ArgRef() {
    if constexpr (std::is_same_v<T, int16_t>)
      *v_ = v_->type() == VarType::Bool ? Variant::boolean(value_) : Variant(value_);
    else
      *v_ = Variant(value_);
  }
  ArgRef(const ArgRef&) = delete;
  ArgRef& operator=(const ArgRef&) = delete;
  operator T&() { return value_; }

 private:
  static T read(Variant& v) {
    if constexpr (std::is_same_v<T, int16_t>)
      return v.i2();
    else if constexpr (std::is_same_v<T, int32_t>)
      return v.i4();
    else
      return v.r8();
  }
  Variant* v_;
  T value_;
};

// Texts and variants arrive with their declared type and are handed on themselves.
template <>
class ArgRef<std::string> {
 public:
  explicit ArgRef(Variant* v) : v_(v) {}
  operator std::string&() { return v_->str(); }

 private:
  Variant* v_;
};
template <>
class ArgRef<Variant> {
 public:
  explicit ArgRef(Variant* v) : v_(v) {}
  operator Variant&() { return *v_; }

 private:
  Variant* v_;
};

template <class T>
constexpr bool fits(ParamType type) {
  if constexpr (std::is_same_v<T, int16_t>) return type == ParamType::I2 || type == ParamType::Bool;
  if constexpr (std::is_same_v<T, int32_t>) return type == ParamType::I4;
  if constexpr (std::is_same_v<T, double>) return type == ParamType::R8;
  if constexpr (std::is_same_v<T, std::string>) return type == ParamType::Str;
  if constexpr (std::is_same_v<T, Variant>) return type == ParamType::Variant;
  return false;
}

// Whether a member's declaration takes the table's parameters and gives its result.
template <class R, class... A>
constexpr bool declaredAs(R (XMControl::*)(A&...), std::optional<ParamType> result,
                          std::initializer_list<ParamType> params) {
  if (params.size() != sizeof...(A)) return false;
  const ParamType* type = params.begin();
  const bool paramsFit = (fits<A>(*type++) && ... && true);
  if constexpr (std::is_void_v<R>) return paramsFit && !result;
  if constexpr (std::is_same_v<R, int16_t>) return paramsFit && result == ParamType::Bool;
  if constexpr (std::is_same_v<R, Variant>) return paramsFit && result == ParamType::Variant;
  return false;
}

template <class R, class... A, size_t... I>
Variant callWith(XMControl& self, R (XMControl::*member)(A&...), std::span<Variant* const> a,
                 std::index_sequence<I...>) {
  if constexpr (std::is_void_v<R>) {
    (self.*member)(ArgRef<A>(a[I])...);
    return {};
  } else if constexpr (std::is_same_v<R, int16_t>) {
    return Variant::boolean((self.*member)(ArgRef<A>(a[I])...));
  } else {
    return (self.*member)(ArgRef<A>(a[I])...);
  }
}
template <class R, class... A>
Variant call(XMControl& self, R (XMControl::*member)(A&...), std::span<Variant* const> a) {
  return callWith(self, member, a, std::index_sequence_for<A...>{});
}

using Thunk = Variant (*)(XMControl&, std::span<Variant* const>);

struct Members {
  std::vector<MemberInfo> infos;
  std::vector<Thunk> calls;  // one per entry of infos
};

#define TYPE_(name, type) ParamType::type
#define TYPE_OPT_(name, type, value) ParamType::type
#define REQUIRED_(name, type) required(#name, ParamType::type)
#define OPTIONAL_(name, type, value) optional(#name, ParamType::type, value)
#define UNUSED_(...)

// Each row's declaration, checked where it is compiled.
#define CHECK_METHOD_(name, id, result, ...)                                  \
  static_assert(declaredAs(&XMControl::name, kResult##result, {__VA_ARGS__}), \
                #name " is declared otherwise than the member table says");
CORVANE_XMCONTROL_MEMBERS(UNUSED_, CHECK_METHOD_, TYPE_, TYPE_OPT_)

Members buildMembers() {
  Members m;
// A property is read and written as a Boolean, as its one instance, ShowSplash, is.
#define PROPERTY_(name, id, type, param)                                                         \
  static_assert(ParamType::type == ParamType::Bool, #name " is not a Boolean property");         \
  m.infos.push_back(MemberInfo{#name, MemberKind::PropertyGet, id, {}, ParamType::type});        \
  m.calls.push_back(                                                                             \
      [](XMControl& self, std::span<Variant* const>) { return Variant::boolean(self.name()); }); \
  m.infos.push_back(MemberInfo{                                                                  \
      #name, MemberKind::PropertyPut, id, {required(#param, ParamType::type)}, std::nullopt});   \
  m.calls.push_back([](XMControl& self, std::span<Variant* const> a) {                           \
    self.name(ArgRef<int16_t>(a[0]));                                                            \
    return Variant();                                                                            \
  });
#define METHOD_(name, id, result, ...)                                                          \
  m.infos.push_back(MemberInfo{#name, MemberKind::Method, id, {__VA_ARGS__}, kResult##result}); \
  m.calls.push_back([](XMControl& self, std::span<Variant* const> a) {                          \
    return call(self, &XMControl::name, a);                                                     \
  });
  CORVANE_XMCONTROL_MEMBERS(PROPERTY_, METHOD_, REQUIRED_, OPTIONAL_)
  return m;
}

const Members& memberTable() {
  static const Members table = buildMembers();
  return table;
}

std::vector<EventInfo> buildEvents() {
  std::vector<EventInfo> events;
#define EVENT_(name, id, ...) events.push_back(EventInfo{#name, id, {__VA_ARGS__}});
  CORVANE_XMCONTROL_EVENTS(EVENT_, REQUIRED_)
  return events;
}

}  // namespace

const std::vector<MemberInfo>& xmControlMembers() {
  return memberTable().infos;
}

const std::vector<EventInfo>& xmControlEvents() {
  static const std::vector<EventInfo> events = buildEvents();
  return events;
}

Variant XMControl::callMember(const MemberInfo& member, VariantRefs args) {
  const Members& table = memberTable();
  const MemberInfo* row = &member;
  // A host may hold a copy of the metadata: its row is found by id and kind.
  if (row < table.infos.data() || row >= table.infos.data() + table.infos.size())
    row = findMember(table.infos, member.dispid, member.kind);
  if (!row)
    throw Failure(err::kUnknownMember,
                  "Object doesn't support this property or method: " + member.name);
  return table.calls[static_cast<size_t>(row - table.infos.data())](*this, args);
}

// callMember of the first release took std::span<Variant* const>, which VariantRefs replaced
// with the same layout; its arguments come in the same registers, so the old name, which a
// host built then may call, forwards to the present one.
#if __SIZEOF_SIZE_T__ == 8
#define CORVANE_SPAN_EXTENT "Lm18446744073709551615E"
#else
#define CORVANE_SPAN_EXTENT "Lj4294967295E"
#endif
CORVANE_EXPORT Variant
callMemberOfFirstRelease(XMControl& self, const MemberInfo& member, VariantRefs args) __asm__(
    "_ZN7corvane9XMControl10callMemberERKNS_10MemberInfoESt4spanIKPNS_7VariantE" CORVANE_SPAN_EXTENT
    "E");
Variant callMemberOfFirstRelease(XMControl& self, const MemberInfo& member, VariantRefs args) {
  return self.callMember(member, args);
}
#undef CORVANE_SPAN_EXTENT

}  // namespace corvane
