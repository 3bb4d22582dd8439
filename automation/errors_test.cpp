// SPDX-License-Identifier: MIT
#include "automation/errors.h"

#include <gtest/gtest.h>

#include <set>

#include "automation/failure.h"
#include "tests/support/readme.h"

namespace corvane {
namespace {

// Checks that the README's table holds the same numbers and texts as kErrorTable, that numbers and
// names are unique, and that failures carry the table's number and text. The later tests throw
// real exceptions through caughtFailure or call the helpers directly, then compare what comes
// back.
TEST(ErrorTable, TheReadmeListsEveryNumberWithItsText) {
  testing::TableRows expected;
  for (const ErrorEntry& e : kErrorTable)
    expected.push_back({std::to_string(e.number), std::string(e.text)});
  testing::TableRows readme = testing::readmeTable("## Error reports");
  EXPECT_EQ(readme, expected) << "the README's error table should read:\n"
                              << testing::markdownRows(expected);
}

TEST(ErrorTable, NumbersAndNamesAreUniqueAndFound) {
  std::set<int32_t> numbers;
  std::set<std::string_view> names;
  for (const ErrorEntry& e : kErrorTable) {
    EXPECT_TRUE(numbers.insert(e.number).second) << e.number;
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    // Comparing addresses shows that the lookup returns the table's own entry, not a copy.
    EXPECT_EQ(findError(e.number), &e);
  }
  EXPECT_EQ(findError(0), nullptr);
}

TEST(CaughtFailure, StandsForWhatWasThrown) {
  auto caught = [](auto thrower) {
    try {
      thrower();
    } catch (...) {
      // caughtFailure rethrows the exception in flight, so the call has to stay inside this catch
      // block.
      return caughtFailure();
    }
    // Reached only when the thrower returns normally; 0 has no table entry, so it cannot pass for
    // an expected number.
    return Failure(0, "nothing thrown");
  };
  Failure own = caught([] { throw Failure(8012, "gone"); });
  EXPECT_EQ(own.number(), 8012);
  EXPECT_EQ(own.description(), "gone");
  Failure memory = caught([] { throw std::bad_alloc(); });
  EXPECT_EQ(memory.number(), err::kOutOfMemory);
  EXPECT_EQ(memory.description(), "Out of memory");
  Failure other = caught([] { throw std::runtime_error("odd"); });
  EXPECT_EQ(other.number(), err::kInvalidCall);
  EXPECT_EQ(other.description(), "odd");
  // An int is no std::exception, so this takes the catch-all branch.
  EXPECT_EQ(caught([] { throw 3; }).number(), err::kInvalidCall);
}

TEST(KnownFailures, CarryTheTableTextAndTheDetail) {
  EXPECT_EQ(typeMismatch().description(), "Type mismatch");
  EXPECT_EQ(typeMismatch("Str to I2").description(), "Type mismatch: Str to I2");
  EXPECT_EQ(invalidUseOfNull().number(), err::kInvalidNull);
}

}  // namespace
}  // namespace corvane
