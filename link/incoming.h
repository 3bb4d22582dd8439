#pragma once
// modIncommingProcessor: reassembles the receiver's frames from the byte stream.

#include <string>

namespace corvane::modIncommingProcessor {

// The text read from the port in one notification (one character).
void ProcessIncoming(const std::string& data);

}  // namespace corvane::modIncommingProcessor
