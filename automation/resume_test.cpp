// SPDX-License-Identifier: MIT
#include "automation/resume.h"

#include <gtest/gtest.h>

#include <vector>

#include "automation/property_bag.h"

namespace corvane {
namespace {

// Exercises ResumeNext with statements, conditions and loop steps that throw, then PropertyBag's
// key matching and defaults. Reports gathers the descriptions; the reporter from step() captures
// its address, so a Reports must stay in place while that ResumeNext is in use.
struct Reports {
  std::vector<std::string> seen;
  ResumeNext step() {
    return ResumeNext([this](const Failure& f) { seen.push_back(f.description()); });
  }
};

TEST(ResumeNext, AFailingStatementIsReportedAndTheNextOneRuns) {
  Reports r;
  ResumeNext step = r.step();
  int a = 0, b = 0;
  step([&] { a = 1; });
  step([&] { throw overflow(); });
  step([&] { b = 2; });
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(r.seen, std::vector<std::string>{"Overflow"});
}

TEST(ResumeNext, AFailingConditionResumesInsideItsBody) {
  Reports r;
  ResumeNext step = r.step();
  bool bodyRan = false;
  // The throw is reported and leaves test()'s result at its initial true, so the body runs.
  if (step.test([&]() -> bool { throw typeMismatch(); })) step([&] { bodyRan = true; });
  EXPECT_TRUE(bodyRan);
  EXPECT_FALSE(step.test([] { return false; }));
  // Only the throwing condition was reported; one that plainly returns false is no failure.
  EXPECT_EQ(r.seen.size(), 1u);
}

TEST(ResumeNext, AFailingLoopStepGoesOnWithTheNextStep) {
  Reports r;
  ResumeNext step = r.step();
  std::vector<int> done;
  for (int i = 0; i < 4; ++i)
    step([&] {
      // Steps 1 and 3 throw before the push_back, leaving 0 and 2 in done and two reports.
      if (i % 2) throw invalidCall();
      done.push_back(i);
    });
  EXPECT_EQ(done, (std::vector<int>{0, 2}));
  EXPECT_EQ(r.seen.size(), 2u);
}

TEST(PropertyBag, KeysIgnoreCaseAndDefaultsAreNotStored) {
  PropertyBag bag;
  EXPECT_EQ(bag.read("ShowSplashOnInit", Variant(true)), Variant(true));
  bag.write("showsplashoninit", Variant(false), Variant(true));
  EXPECT_EQ(bag.read("ShowSplashOnInit", Variant(true)), Variant(false));
  // Writing the default erases the entry stored under the other spelling instead of keeping a
  // second one.
  bag.write("SHOWSPLASHONINIT", Variant(true), Variant(true));
  EXPECT_FALSE(bag.contains("ShowSplashOnInit"));
}

}  // namespace
}  // namespace corvane
