// SPDX-License-Identifier: MIT
#pragma once
// The number of the Failure a statement throws, or 0 when it throws none.

#include "automation/failure.h"

namespace corvane::testing {

int failureNumber(auto&& statement) {
  try {
    statement();
  } catch (const Failure& e) {
    return e.number();
  }
  return 0;
}

}  // namespace corvane::testing
