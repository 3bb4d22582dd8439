// SPDX-License-Identifier: MIT
#pragma once
// modResponseFunctions: reading the fields of a reply from its token list.
//
// Positions are data offsets: data offset d names token d + 5, the d-th byte after the
// response code. Only extractString reports its own failures (under "extractString" on the
// live instance); the other routines let a missing token fail their caller.

#include <cstdint>
#include <string>
#include <string_view>

#include "automation/variant.h"
#include "responses/handlers.h"

namespace corvane::modResponseFunctions {

// Index of the first data byte in a token list.
inline constexpr int kFirstDataToken = 5;

// The token at a list index; an index outside the list fails with subscript out of range.
const std::string& tokenAt(const TokenList& tokens, int64_t index);

// The field of `length` bytes from data offset `start` as hex text, text (String_Command) or
// decimal text (INT_Command); any other format gives hex text. With checkOffset other than
// -1, an availability byte 0 at that data offset gives the 16-bit -1 instead.
Variant extractString(const TokenList& tokens, int16_t start, int32_t length, int32_t format,
                      int16_t checkOffset);

// The byte at a data offset as its value 0..255; the empty last token reads as 0.
double extractByteValue(const TokenList& tokens, int64_t dataOffset);

// Four date bytes as "t1-t2-t3t4", the digits those of the hex tokens.
std::string extractDate(const TokenList& tokens, int64_t dataOffset);

// A text preceded by its own length byte; an unreadable length byte gives an empty text.
Variant extractCountedString(const TokenList& tokens, int16_t lengthOffset, int16_t checkOffset);

}  // namespace corvane::modResponseFunctions
