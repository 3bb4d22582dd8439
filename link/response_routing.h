// SPDX-License-Identifier: MIT
#pragma once
// The routing of a completed frame to its decoder by response code, and the two readings of
// the receive buffer that only reassembly uses. (Late-bound calls are automation/dispatch.h.)

#include <cstdint>
#include <string>
#include <string_view>

#include "responses/handlers.h"

namespace corvane {

namespace modResponseFunctions {

// The declared payload length: element 2 × 256 + element 3, each read as hex (empty is 0).
int32_t extractLength(std::string_view buffer);

// Elements 4 to n + 4, each followed by one space.
std::string extractPayload(const TokenList& tokens, int32_t n);

}  // namespace modResponseFunctions

namespace modResponse {

// Runs the handler of the frame's response code, which gets the list, and gives its type name.
std::string DispatchResponse(TokenList tokens);

}  // namespace modResponse

}  // namespace corvane
