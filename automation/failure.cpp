// SPDX-License-Identifier: MIT
#include "automation/failure.h"

#include <new>

namespace corvane {
namespace {
// The failure of a number with the table's text, and after it what went wrong where known.
Failure known(int32_t number, const std::string& detail = {}) {
  // The number must be one from the table, because findError returns null for others.
  std::string text(findError(number)->text);
  // A detail of "Str to I2" gives "Type mismatch: Str to I2"; an empty one leaves no trailing
  // colon.
  return Failure(number, detail.empty() ? text : text + ": " + detail);
}
}  // namespace

Failure invalidCall(const std::string& detail) {
  return known(err::kInvalidCall, detail);
}
Failure overflow(const std::string& detail) {
  return known(err::kOverflow, detail);
}
Failure subscriptOutOfRange(const std::string& detail) {
  return known(err::kSubscript, detail);
}
Failure divisionByZero() {
  return known(err::kDivisionByZero);
}
Failure typeMismatch(const std::string& detail) {
  return known(err::kTypeMismatch, detail);
}
Failure invalidUseOfNull() {
  return known(err::kInvalidNull);
}

Failure caughtFailure() {
  try {
    // Rethrows the exception being handled so the clauses below can sort it by type. Failure and
    // bad_alloc derive from std::exception, so their clauses must come before it.
    throw;
  } catch (const Failure& f) {
    return f;
  } catch (const std::bad_alloc&) {
    return known(err::kOutOfMemory);
  } catch (const std::exception& e) {
    // The exception's own text stands alone here, without the table's text before it.
    return Failure(err::kInvalidCall, e.what());
  } catch (...) {
    return Failure(err::kInvalidCall, "Unexpected failure while processing a byte");
  }
}

}  // namespace corvane
