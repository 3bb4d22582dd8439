// SPDX-License-Identifier: MIT
#pragma once
// modHexAscInt: conversions between hex text, byte strings, display text and decimal text.
// Each reports its own failures on the live instance and never fails its caller; a refusal
// gives the 16-bit integer -1.

#include <cstdint>

#include "automation/variant.h"

namespace corvane::modHexAscInt {

Variant Hex2Str(const Variant& hexText);
Variant Hex2Int(const Variant& hexText);
Variant Message2Hex(const Variant& text);
Variant Message2String(const Variant& text);
Variant Message2Int(const Variant& text);
Variant Int2HexSingle(int16_t value);
Variant Int2StringSingle(int16_t value);
Variant Int2HexDelimated(int16_t value);
Variant Int2StringDelimated(int16_t value);

}  // namespace corvane::modHexAscInt
