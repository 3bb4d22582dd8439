// SPDX-License-Identifier: MIT
// A client's reading of the protocol: whatever a hostile or broken remote sends, each line is
// a message or refused in words (Malformed), never a crash; and a message that is read, written
// again and read back, is the same line. And the other way, what a client writes: a call read
// from a line, written again, reads back the same.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "protocol/messages.h"
#include "protocol/statement.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    (void)protocol::helloVersion(line);
    // A call a client writes reads back as the same call.
    try {
      const protocol::Statement s = protocol::parseStatement(line);
      if (s.kind == protocol::Statement::Kind::Call) {
        const protocol::Statement again =
            protocol::parseStatement(protocol::writeCall(s.name, s.args, s.ref, s.replyWithinMs));
        if (again.name != s.name || again.args != s.args || again.ref != s.ref ||
            again.replyWithinMs != s.replyWithinMs)
          std::abort();
      }
    } catch (const std::invalid_argument&) {
    }
    try {
      const protocol::Message m = protocol::readMessage(line);
      const std::string written = protocol::line(m);
      if (protocol::line(protocol::readMessage(written)) != written) std::abort();
    } catch (const protocol::Malformed&) {
    }
    try {
      (void)protocol::jsonText(protocol::bytesOfText(line));
    } catch (const protocol::Malformed&) {
    }
  }
  return 0;
}
