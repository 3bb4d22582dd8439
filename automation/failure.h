// SPDX-License-Identifier: MIT
#pragma once
// The failure type of the automation layer: a number people know and a description.

#include <cstdint>
#include <exception>
#include <string>

#include "automation/export.h"

namespace corvane {

namespace err {
inline constexpr int32_t kInvalidCall = 5;
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kSubscript = 9;
inline constexpr int32_t kDivisionByZero = 11;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kInvalidNull = 94;
inline constexpr int32_t kNotImplemented = 445;  // "Object doesn't support this action"
inline constexpr int32_t kArgumentNotOptional = 449;
inline constexpr int32_t kWrongArgumentCount = 450;
inline constexpr int32_t kUnknownMember = 438;
}  // namespace err

class CORVANE_EXPORT Failure : public std::exception {
 public:
  Failure(int32_t number, std::string description)
      : number_(number), description_(std::move(description)) {}

  int32_t number() const noexcept { return number_; }
  const std::string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  int32_t number_;
  std::string description_;
};

// The failures every automation user knows, with their usual descriptions.
CORVANE_EXPORT Failure invalidCall(const std::string& detail = {});
CORVANE_EXPORT Failure overflow(const std::string& detail = {});
CORVANE_EXPORT Failure subscriptOutOfRange(const std::string& detail = {});
CORVANE_EXPORT Failure divisionByZero();
CORVANE_EXPORT Failure typeMismatch(const std::string& detail = {});
CORVANE_EXPORT Failure invalidUseOfNull();
CORVANE_EXPORT Failure notImplemented(const std::string& member);

}  // namespace corvane
