// SPDX-License-Identifier: MIT
#pragma once
// The failure type of the automation layer: a number people know and a description.

#include <cstdint>
#include <exception>
#include <string>

#include "automation/errors.h"
#include "automation/export.h"

namespace corvane {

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
// The failure a caught exception stands for; call it only inside a catch block. A Failure
// stands for itself, running out of memory is 7, and anything else 5 with what it says.
CORVANE_EXPORT Failure caughtFailure();

}  // namespace corvane
