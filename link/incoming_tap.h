// SPDX-License-Identifier: MIT
#pragma once
// A tap on the road from the OnComm handler to ProcessIncoming, for tests that watch the
// serial side without the reassembly behind it. The tap sees each text just before
// ProcessIncoming does, inside the same failure handling: a tap that throws is treated as a
// failure of ProcessIncoming. One per thread, like the rest of the module state.

#include <functional>
#include <string>

namespace corvane::modIncommingProcessor {

using IncomingTap = std::function<void(const std::string& data)>;

// Installs a tap (an empty function removes it); returns the previous one.
IncomingTap setIncomingTap(IncomingTap tap);

}  // namespace corvane::modIncommingProcessor
