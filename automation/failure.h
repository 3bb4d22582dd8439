#pragma once
// The failure type of the automation layer: a number people know and a description.

#include <cstdint>
#include <exception>
#include <string>

#include "automation/errors.h"

namespace corvane {

class Failure : public std::exception {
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
Failure invalidCall(const std::string& detail = {});
Failure overflow(const std::string& detail = {});
Failure subscriptOutOfRange(const std::string& detail = {});
Failure divisionByZero();
Failure typeMismatch(const std::string& detail = {});
Failure invalidUseOfNull();
// The failure a caught exception stands for; call it only inside a catch block. A Failure
// stands for itself, running out of memory is 7, and anything else 5 with what it says.
Failure caughtFailure();

}  // namespace corvane
