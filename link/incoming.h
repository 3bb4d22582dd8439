// SPDX-License-Identifier: MIT
#pragma once
// modIncommingProcessor: reassembles the receiver's frames from the byte stream.

#include <cstddef>
#include <string>

namespace corvane::modIncommingProcessor {

// The text read from the port in one notification (one character). A failure of the frame's
// dispatch or of its length field leaves this function; the port's notification reports it.
void ProcessIncoming(const std::string& data);

// Bytes were lost on the line: the frame under way, if any, is dropped, and reassembly starts
// again at the next header. (Which frame lost them nobody can tell; without this, the frame
// would complete from the bytes of the next one.)
void RestartAtNextHeader();

// The port opened anew: nothing of the last connection (a frame cut short by a hang-up or a
// close) completes a frame from the first bytes of this one.
void StartNewConnection();

// For tests and benchmarks only: the characters the receive buffer holds now, and a return
// of this thread's receive state to its initial values.
size_t rxBufferSizeForTesting();
void resetReceiveStateForTesting();

}  // namespace corvane::modIncommingProcessor
