// SPDX-License-Identifier: MIT
#pragma once
// The automation conversions the control relies on. Every refusal throws a Failure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "automation/export.h"
#include "automation/variant.h"

namespace corvane {

// Halves go to the even neighbour.
CORVANE_EXPORT double roundHalfEven(double x);

// Decimal text of a double with up to 15 significant digits ("25", "0.3", "1E+20").
CORVANE_EXPORT std::string formatDouble(double x);

// A value's text form. Null fails with 94, an array with 13.
CORVANE_EXPORT std::string textOf(const Variant& v);

// The number at the start of a text: spaces ignored, a sign and a decimal point accepted,
// reading stops at the first other character, 0 when there is none.
CORVANE_EXPORT double leadingNumber(std::string_view text);

// The whole text read as a number (surrounding spaces allowed), or nothing; a number beyond
// a double's range fails with an overflow.
CORVANE_EXPORT std::optional<double> parseNumber(std::string_view text);

CORVANE_EXPORT int16_t toI2(const Variant& v);
CORVANE_EXPORT int32_t toI4(const Variant& v);
CORVANE_EXPORT double toR8(const Variant& v);
// A 16-bit boolean: -1 for True, 0 for False; a Bool value keeps its raw value.
CORVANE_EXPORT int16_t toBool(const Variant& v);

// The leading number of a value's text form, rounded half to even into 16 bits: how channel
// numbers and option bytes are read. Null fails with 94, a number beyond 16 bits with 6.
CORVANE_EXPORT int16_t leadingI2(const Variant& v);

// Compares two values as numbers where either is a number: a numeric text by its value, a
// non-numeric text against a number fails with 13. Two texts compare as texts. Empty counts 0.
// Nothing when either side is Null.
CORVANE_EXPORT std::optional<int> compareValues(const Variant& a, const Variant& b);

}  // namespace corvane
