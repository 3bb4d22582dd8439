// SPDX-License-Identifier: MIT
#pragma once
// Reading a reply by its named field table.
//
// Every position in responses/ is a data offset, as the field routines take it: data offset d
// is the d-th byte after the response code and token d + 5 (kFirstDataToken). The response
// code itself is data offset -1. Each decoder names the slots of its reply in one table.

#include <cstdint>
#include <string>

#include "automation/variant.h"
#include "control/xmcontrol_internal.h"
#include "responses/fields.h"

namespace corvane::modResponse::layout {

// A text field: `length` bytes from `start`, -1 when the availability byte is 0 (an
// availability of -1: the field has none).
struct TextField {
  int16_t start;
  int32_t length;
  int16_t availability = -1;
};

// The token of a byte as the receiver sent it, two hex digits.
inline const std::string& rawToken(const TokenList& tokens, int dataOffset) {
  return modResponseFunctions::tokenAt(tokens, dataOffset + modResponseFunctions::kFirstDataToken);
}

// Whether the reply is long enough to hold the byte at a data offset.
inline bool holds(const TokenList& tokens, int dataOffset) {
  return dataOffset + modResponseFunctions::kFirstDataToken < static_cast<int64_t>(tokens.size());
}

inline double byteAt(const TokenList& tokens, int dataOffset) {
  return modResponseFunctions::extractByteValue(tokens, dataOffset);
}

inline Variant textAt(const TokenList& tokens, TextField field) {
  return modResponseFunctions::extractString(tokens, field.start, field.length, String_Command,
                                             field.availability);
}

// The decimal text of one byte.
inline Variant decimalAt(const TokenList& tokens, int dataOffset) {
  return modResponseFunctions::extractString(tokens, static_cast<int16_t>(dataOffset), 1,
                                             INT_Command, -1);
}

// A token's decimal text through the live control's Convert, as hosts would get it, with its
// reports; empty without a live control.
inline Variant convertedToDecimal(const std::string& token) {
  XMControl* control = gXMControl.control();
  if (!control) return Variant();
  Variant message(token);
  int32_t from = Hex_Command;
  int32_t to = INT_Command;
  int16_t delimited = 0;
  return control->Convert(message, from, to, delimited);
}

// A field the receiver marked as absent.
inline Variant notAvailable() {
  return Variant(int16_t{-1});
}

// Raises through the live instance; without one there is nobody to tell.
template <class F>
void raiseOnLive(F&& raise) {
  if (XMControlPrivate* control = gXMControl.get()) raise(*control);
}

}  // namespace corvane::modResponse::layout
