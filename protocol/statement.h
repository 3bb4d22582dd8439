// SPDX-License-Identifier: MIT
#pragma once
// One line of a script or of a client: a call of a published member, a wait, a sleep, quit, or
// the client's hello, which names the protocol version it speaks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/variant.h"

namespace corvane::protocol {

struct Statement {
  enum class Kind { Nothing, Call, Wait, Sleep, Quit, Hello };
  Kind kind = Kind::Nothing;
  std::string name;                          // member or event name as written
  std::vector<std::optional<Variant>> args;  // nothing for an omitted argument ("_")
  int64_t milliseconds = 0;
  int64_t version = 0;  // of a hello
};

// Parses one line; fails with a std::invalid_argument that says what is wrong.
Statement parseStatement(std::string_view line);

// The version a line's hello names; nothing when the line is not a well-formed hello.
std::optional<int64_t> helloVersion(std::string_view line);

// The remote's own statement `signal MS`: its client wants the receiver's signal reported every
// MS milliseconds (0: no more). The remote asks the receiver once for all its clients and every
// client hears each report. Nothing when the line is no such statement.
inline constexpr int64_t kLongestSignalInterval = 24 * 3600 * 1000;
// However eager a client, the receiver is not asked for its signal more often than this.
inline constexpr int64_t kShortestSignalInterval = 1000;
std::optional<int64_t> signalInterval(std::string_view line);
std::string writeSignalInterval(int64_t milliseconds);

// One literal: 25, -1, &H19, 2.5, "text\x41", True, False, Null, Empty.
Variant parseLiteral(std::string_view token);

// The writers a client needs, beside the readers above: a value as the literal that reads back
// as it (integers read back 16-bit where they fit; a text's bytes other than printable ASCII
// as \xHH), and a call as its line. Arrays, non-finite reals and names that are not member
// names have no form: std::invalid_argument.
std::string writeLiteral(const Variant& v);
std::string writeCall(std::string_view member, const std::vector<std::optional<Variant>>& args);

}  // namespace corvane::protocol
