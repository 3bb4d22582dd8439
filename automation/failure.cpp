// SPDX-License-Identifier: MIT
#include "automation/failure.h"

namespace corvane {
namespace {
std::string withDetail(const char* base, const std::string& detail) {
  return detail.empty() ? std::string(base) : std::string(base) + ": " + detail;
}
}  // namespace

Failure invalidCall(const std::string& detail) {
  return Failure(err::kInvalidCall, withDetail("Invalid procedure call or argument", detail));
}
Failure overflow(const std::string& detail) {
  return Failure(err::kOverflow, withDetail("Overflow", detail));
}
Failure subscriptOutOfRange(const std::string& detail) {
  return Failure(err::kSubscript, withDetail("Subscript out of range", detail));
}
Failure divisionByZero() {
  return Failure(err::kDivisionByZero, "Division by zero");
}
Failure typeMismatch(const std::string& detail) {
  return Failure(err::kTypeMismatch, withDetail("Type mismatch", detail));
}
Failure invalidUseOfNull() {
  return Failure(err::kInvalidNull, "Invalid use of Null");
}
Failure notImplemented(const std::string& member) {
  return Failure(err::kNotImplemented, member + " is not implemented yet");
}

}  // namespace corvane
