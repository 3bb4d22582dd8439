// SPDX-License-Identifier: MIT
#pragma once
// "Report and resume with the next statement": a procedure with a handler runs each of its
// statements through one ResumeNext, which reports a failing statement and carries on.
//
//   ResumeNext step(reporter);
//   step([&] { a = first(); });
//   if (step.test([&] { return port.isOpen(); })) step([&] { port.close(); });
//   for (auto& piece : pieces) step([&] { use(piece); });

#include <functional>
#include <new>
#include <utility>

#include "automation/export.h"
#include "automation/failure.h"

namespace corvane {

class CORVANE_EXPORT ResumeNext {
 public:
  using Reporter = std::function<void(const Failure&)>;
  explicit ResumeNext(Reporter report) : report_(std::move(report)) {}
  // A plain function of a context and a fixed text the caller keeps alive: hot routines set
  // one of these up on every call, and it costs nothing to make or drop.
  using PlainReporter = void (*)(void* context, const char* text, const Failure&);
  ResumeNext(PlainReporter report, void* context, const char* text)
      : plain_(report), context_(context), text_(text) {}

  // One statement. Returns whether it ran without failing.
  template <class F>
  bool operator()(F&& statement) {
    try {
      std::forward<F>(statement)();
      return true;
    } catch (const Failure& f) {
      report(f);
    } catch (const std::bad_alloc&) {
      report(caughtFailure());
    }
    return false;
  }

  // The test of a condition. A failing test resumes inside the condition's body, so it
  // reads as true.
  template <class F>
  bool test(F&& condition) {
    bool result = true;
    (*this)([&] { result = static_cast<bool>(std::forward<F>(condition)()); });
    return result;
  }

 private:
  void report(const Failure& f) {
    if (plain_)
      plain_(context_, text_, f);
    else
      report_(f);
  }

  Reporter report_;
  PlainReporter plain_ = nullptr;
  void* context_ = nullptr;
  const char* text_ = nullptr;
};

// Runs a statement and ignores its failure (for procedures that answer silently).
template <class F>
bool ignoringFailure(F&& statement) {
  try {
    std::forward<F>(statement)();
    return true;
  } catch (const Failure&) {
    return false;
  }
}

}  // namespace corvane
