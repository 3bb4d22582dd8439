// SPDX-License-Identifier: MIT
#pragma once
// The frame builders of modHexAscInt: hex text to the receiver's frame, or to bare bytes.
// Bad pieces are reported under "Hex2Int" on the live instance.

#include <string>

#include "automation/variant.h"

namespace corvane::modHexAscInt {

std::string Hex2Frame(const std::string& hexText);
std::string Hex2Raw(const std::string& hexText);

}  // namespace corvane::modHexAscInt
