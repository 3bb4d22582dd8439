// SPDX-License-Identifier: MIT
#pragma once
// Reading a reply by the offsets of its layout: offset k counts from the response code, so it
// is token k + 4 and data offset k - 1.

#include <cstdint>
#include <string>

#include "automation/variant.h"
#include "control/xmcontrol.h"
#include "responses/fields.h"

namespace corvane::modResponse::layout {

inline const std::string& rawToken(const TokenList& tokens, int offset) {
  return modResponseFunctions::tokenAt(tokens, offset + 4);
}

inline double byteAt(const TokenList& tokens, int offset) {
  return modResponseFunctions::extractByteValue(tokens, offset - 1);
}

// A field the receiver marked as absent.
inline Variant notAvailable() {
  return Variant(int16_t{-1});
}

// Raises through the live instance; without one there is nobody to tell.
template <class F>
void raiseOnLive(F&& raise) {
  if (XMControl* control = gXMControl) raise(*control);
}

}  // namespace corvane::modResponse::layout
