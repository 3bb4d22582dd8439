// SPDX-License-Identifier: MIT
#pragma once
// One line of a script or of a client: a call of a published member, a wait, a sleep, quit, or
// the client's hello, which names the protocol version it speaks. A client may put an id of
// its own before any statement ("@7 ChangeChannelXM 8"): what comes back about that statement
// names it. After the id, "/MS" says how long the client waits for the call's reply
// ("@7/5000 ChangeChannelXM 8").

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
  int64_t version = 0;                   // of a hello
  std::string ref;                       // the client's id of the statement; empty without one
  std::optional<int64_t> replyWithinMs;  // how long the client waits for its reply, if it says
};

// The longest id a client may give a statement.
inline constexpr size_t kLongestRef = 64;

// Parses one line; fails with a std::invalid_argument that says what is wrong.
Statement parseStatement(std::string_view line);

// The id a line gives its statement, when it starts with a well-formed one, even when the rest
// is no statement; empty otherwise.
std::string statementRef(std::string_view line);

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
// With a `ref`, the line gives its statement that id (letters, digits, "_.:-", at most
// kLongestRef of them), and how long its client waits for the reply, if given.
std::string writeCall(std::string_view member, const std::vector<std::optional<Variant>>& args,
                      std::string_view ref = {}, std::optional<int64_t> replyWithinMs = {});

}  // namespace corvane::protocol
