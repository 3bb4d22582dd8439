// SPDX-License-Identifier: MIT
#include "automation/dispatch.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "automation/events.h"
#include "automation/failure.h"

namespace corvane {
namespace {

// A small object with the shapes the control uses: a by-reference integer, an optional
// Boolean and a Variant, a text that the callee rewrites.
class Sample : public Dispatch {
 public:
  const std::vector<MemberInfo>& members() const override {
    // Static, because findMember returns pointers into this table and invoke uses them across the
    // call.
    static const std::vector<MemberInfo> table = {
        {"Bump", MemberKind::Method, 1, {{"n", ParamType::I2, std::nullopt, true}}, std::nullopt},
        {"Describe",
         MemberKind::Method,
         2,
         {{"text", ParamType::Str, std::nullopt, true},
          {"flag", ParamType::Bool, Variant::boolean(0), true},
          {"extra", ParamType::Variant, Variant(int16_t{2}), true}},
         ParamType::Variant},
        {"Level", MemberKind::PropertyGet, 3, {}, ParamType::I2},
        {"Level",
         MemberKind::PropertyPut,
         3,
         {{"v", ParamType::I2, std::nullopt, true}},
         std::nullopt},
    };
    return table;
  }
  // Reads its arguments without checking type or null: invoke has already matched them to the
  // table above.
  Variant callMember(const MemberInfo& m, VariantRefs a) override {
    switch (m.dispid) {
      case 1:
        *a[0] = Variant(static_cast<int16_t>(a[0]->i2() + 1));
        return {};
      case 2:
        // Appends in place, so a caller's text grows with each call that passes it: "b" becomes
        // "b!", then "b!!".
        a[0]->str() += "!";
        // The result spells out what arrived: the text, the raw bits of the Boolean and the type
        // of the Variant.
        return Variant(a[0]->str() + "/" + std::to_string(a[1]->boolRaw()) + "/" +
                       typeName(a[2]->type()));
      case 3:
        // Get and put share id 3, so the kind alone tells whether to store first; both then return
        // the current level.
        if (m.kind == MemberKind::PropertyPut) level = a[0]->i2();
        return Variant(level);
    }
    return {};
  }
  int16_t level = 4;
};

TEST(Invoke, PassesArgumentsOfTheDeclaredTypeByReference) {
  Sample s;
  std::vector<Variant> args{Variant(int16_t{41})};
  // 41 is already an I2, so Bump increments the caller's element itself.
  invoke(s, 1, args);
  EXPECT_EQ(args[0], Variant(int16_t{42}));

  // An argument that needs converting goes through a temporary: the caller's value stays.
  std::vector<Variant> converted{Variant(41.0)};
  // 41.0 is an R8: Bump raises the I2 temporary to 42, which is dropped when the call returns.
  invoke(s, 1, converted);
  EXPECT_EQ(converted[0], Variant(41.0));
}

TEST(Invoke, FillsOmittedOptionalArgumentsWithTheirDefaults) {
  Sample s;
  std::vector<Variant> one{Variant("a")};
  // Only the text is given, so the flag shows its default 0 and the extra its default of type I2.
  EXPECT_EQ(invoke(s, 2, one), Variant("a!/0/i2"));
  EXPECT_EQ(one[0], Variant("a!"));

  Variant text("b"), flag(int16_t{5});
  std::vector<Variant*> gap{&text, nullptr, &flag};  // the middle argument omitted
  // The null keeps its position: the flag falls back to 0 and the I2 after it lands in the Variant
  // parameter unconverted.
  EXPECT_EQ(invoke(s, 2, MemberKind::Method, gap), Variant("b!/0/i2"));

  // A 16-bit integer keeps its bits as a Boolean; anything else converts to True or False.
  std::vector<Variant*> bits{&text, &flag};
  // Now the same I2 sits in the Boolean position and arrives as 5, not as -1. The text already
  // ends in one "!" from the call before.
  EXPECT_EQ(invoke(s, 2, MemberKind::Method, bits), Variant("b!!/5/i2"));
  Variant wide(int32_t{7});
  std::vector<Variant*> converted{&text, &wide};
  // The 32-bit 7 goes through toBool and arrives as -1.
  EXPECT_EQ(invoke(s, 2, MemberKind::Method, converted), Variant("b!!!/-1/i2"));
}

TEST(Invoke, PropertiesShareTheirDispatchId) {
  Sample s;
  // Without a kind the lookup asks for a Method; id 3 has none, so the property get answers.
  EXPECT_EQ(invoke(s, 3), Variant(int16_t{4}));
  Variant v(int16_t{9});
  std::vector<Variant*> put{&v};
  // Naming the kind is what reaches the put entry; the short overloads never do.
  invoke(s, 3, MemberKind::PropertyPut, put);
  EXPECT_EQ(invoke(s, 3), Variant(int16_t{9}));
}

TEST(Invoke, FailsClearly) {
  Sample s;
  // Takes the arguments by value, so each case can be written as a list while invoke still gets a
  // vector it may modify.
  auto failure = [&](int32_t id, std::vector<Variant> args) -> Failure {
    try {
      invoke(s, id, args);
    } catch (const Failure& f) {
      return f;
    }
    // Number 0 stands for a call that did not throw, which makes the comparison of numbers fail
    // instead of passing unnoticed.
    return Failure(0, "no failure");
  };
  EXPECT_EQ(failure(99, {}).number(), err::kUnknownMember);
  EXPECT_NE(failure(99, {}).description().find("0x00000063"), std::string::npos);
  EXPECT_EQ(failure(1, {}).number(), err::kWrongArgumentCount);
  EXPECT_EQ(failure(1, {Variant(1), Variant(2)}).number(), err::kWrongArgumentCount);
  // One null pointer satisfies the count of 1 to 3 for Describe, so the failure comes from the
  // later check on that argument.
  std::vector<Variant*> requiredOmitted{nullptr};
  try {
    invoke(s, 2, MemberKind::Method, requiredOmitted);
    // Without this the test would pass if invoke threw nothing.
    ADD_FAILURE() << "an omitted required argument was accepted";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), err::kArgumentNotOptional);
    EXPECT_EQ(f.description(), "Argument not optional: text of Describe");
  }
  Failure mismatch = failure(1, {Variant("abc")});
  EXPECT_EQ(mismatch.number(), err::kTypeMismatch);
  // The member's name comes from the text invoke adds when it rethrows a conversion failure.
  EXPECT_NE(mismatch.description().find("Bump"), std::string::npos);
  // 40000 lies beyond the I2 maximum of 32767; the overflow number must survive the rethrow.
  EXPECT_EQ(failure(1, {Variant(40000.0)}).number(), err::kOverflow);
  EXPECT_EQ(failure(1, {Variant::null()}).number(), err::kInvalidNull);
}

TEST(HexId, EightUpperCaseDigitsOfTheUnsignedValue) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "0x00000000"},  {0x63, "0x00000063"},      {0x6003000A, "0x6003000A"},
      {-1, "0xFFFFFFFF"}, {INT32_MIN, "0x80000000"}, {INT32_MAX, "0x7FFFFFFF"},
  };
  // Negative ids must print as their 32-bit pattern, without a sign, and small ones padded with
  // zeros.
  for (const auto& [id, text] : cases) EXPECT_EQ(hexId(id), text) << id;
}

TEST(Invoke, NamesAreFoundWithoutRegardToCase) {
  Sample s;
  EXPECT_EQ(dispidOfName(s.members(), "describe"), 2);
  // Both Level entries carry id 3, so it makes no difference which of them is found first.
  EXPECT_EQ(dispidOfName(s.members(), "LEVEL"), 3);
  EXPECT_EQ(dispidOfName(s.members(), "nothing"), std::nullopt);
}

// Records the last event id and overwrites the first parameter, so it may be connected only to
// events that have at least one.
class Rewriter : public EventSink {
 public:
  void onEvent(int32_t id, VariantRefs params) override {
    lastId = id;
    *params[0] = Variant("changed");
  }
  int32_t lastId = 0;
};

TEST(Events, AHandlersAssignmentReachesTheRaiser) {
  EventSource source;
  Rewriter a, b;
  source.advise(&a);
  source.advise(&b);
  source.advise(&a);  // connecting twice delivers once
  Variant value("original");
  // The sink gets a pointer to value, so its assignment is visible here once raise returns.
  source.raise(7, {&value});
  EXPECT_EQ(value, Variant("changed"));
  EXPECT_EQ(a.lastId, 7);
  EXPECT_EQ(b.lastId, 7);
  // One unadvise must undo both advise calls for a: event 8 then reaches b alone, and a still
  // shows 7.
  source.unadvise(&a);
  source.raise(8, {&value});
  EXPECT_EQ(a.lastId, 7);
  EXPECT_EQ(b.lastId, 8);
}

}  // namespace
}  // namespace corvane
