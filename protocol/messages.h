// SPDX-License-Identifier: MIT
#pragma once
// Every object that corvane-shell and corvane-remote print, one JSON object per line, each with
// its writer and its reader side by side, so that what one side writes the other reads back.
// docs/protocol.md describes them for those who read them elsewhere.
//
// Texts of the receiver are byte strings: each byte is shown as the character of the same code
// (U+0000..U+00FF), so that any bytes make valid UTF-8 and a reader gets the same bytes back.
// The words of the remote itself (a refusal, the state's connection) are plain UTF-8.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "automation/variant.h"

namespace corvane::protocol {

using Json = nlohmann::ordered_json;

// The version this side speaks; a peer that speaks another is refused, in words.
inline constexpr int64_t kVersion = 1;

// The longest line a reader takes, and the deepest nesting: a hostile writer must not make a
// reader grow or recurse without bound.
inline constexpr size_t kLongestLine = 1 << 20;
inline constexpr int kDeepest = 16;

// A line that is not one of the objects below, with what is wrong.
class Malformed : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Bytes as the characters of the same codes, and back; the way back fails on a character past
// U+00FF or on what is not UTF-8.
std::string jsonText(std::string_view bytes);
std::string bytesOfText(std::string_view text);

// {"t": type, "v": value}, and back.
Json valueJson(const Variant& v);
Variant readValue(const Json& j);

// Why a line failed, for programs to tell apart; the description is for people.
namespace code {
inline constexpr const char* kStatement = "statement";  // the line is no statement
inline constexpr const char* kEvent = "event";          // a wait names no event
inline constexpr const char* kTimeout = "timeout";      // a wait ran out of time
inline constexpr const char* kUsage = "usage";          // an option of the program
inline constexpr const char* kVersion = "version";      // a hello of another version
// The remote's refusals, each of which ends the connection.
inline constexpr const char* kTokenRequired = "token-required";  // something else came first
inline constexpr const char* kTokenLate = "token-late";          // no token in time
inline constexpr const char* kTokenWrong = "token-wrong";
inline constexpr const char* kTokenPending = "token-pending";  // more came before its answer
inline constexpr const char* kBanned = "banned";               // too many wrong tokens
inline constexpr const char* kBusy = "busy";      // too many tokens from everyone: try again soon
inline constexpr const char* kOrigin = "origin";  // a page of another site
inline constexpr const char* kBinary = "binary";  // statements are text
inline constexpr const char* kLimit = "limit";    // one of the limits, named
}  // namespace code

// An event of the control, to every client. The copy that goes to the client whose request it
// answers names that request's id, as that client gave it; tentative while it may still be the
// late answer of an older request instead (the next reply of its kind, or the request's
// deadline, tells).
struct Event {
  std::string name;
  int32_t id = 0;
  std::vector<std::pair<std::string, Variant>> params;  // in the event's order
  std::string answers;  // empty: it answers none of the reader's requests
  bool tentative = false;
};

struct CallError {
  int32_t number = 0;
  std::string description;
};

// The outcome of one call; with no member, a failure outside any call (the control could not
// be created).
struct CallOutcome {
  std::string member;
  std::optional<Variant> result;
  std::optional<CallError> error;  // instead of the result
  std::string ref;                 // the id its statement gave, if any
};

// A line that could not run.
struct LineError {
  int64_t line = 0;
  std::string code;
  std::string description;
  std::string ref;  // the id the line gave, if any
};

// The remote ends a connection: why, with the limit it hit if any and, for a ban, how long.
struct Refusal {
  std::string code;
  std::string limit;
  std::string description;
  std::optional<int64_t> retryAfterSeconds;
};

struct Token {
  enum class Word { Required, Accepted };
  Word word = Word::Required;
};

// What the remote lets its clients do beyond driving the receiver.
struct Allows {
  bool lifecycle = false;
  bool raw = false;
};

// The remote's first object on every connection, and the shell's answer to a client's hello.
struct Hello {
  int64_t protocol = kVersion;
  Allows allows;
};

// The receiver as the remote knows it, so that a client starts whole. Texts are characters.
struct SongTimes {
  std::string start, end;  // hh:mm:ss
  int64_t lengthSeconds = 0;
  int64_t elapsedSeconds = 0;
};
struct SignalSnapshot {
  std::string signal, antenna;
  double satellite1Percent = 0, satellite2Percent = 0, terrestrialPercent = 0;
};
struct State {
  std::string connection;  // Closed, Opening, Open, Lost, Reconnecting
  bool powered = false;
  std::optional<int32_t> channel;  // while powered and tuned
  std::string name, genre, artist, title;
  bool muted = false;
  std::optional<SongTimes> song;
  std::optional<SignalSnapshot> signal;
};

// The channel line-up the remote keeps for all its clients, in channel order: walked once when
// the receiver powers up and again now and then. Texts are characters.
struct LineupChannel {
  int32_t number = 0;
  std::string name, genre, artist, title;
  bool operator==(const LineupChannel&) const = default;
};
struct Lineup {
  std::vector<LineupChannel> channels;
};

using Message = std::variant<Event, CallOutcome, LineError, Refusal, Token, Hello, State, Lineup>;

Json toJson(const Message& m);
// Marks a call outcome or line error, written already, with its statement's id; and an event
// as the answer to the request of that id.
void markRef(Json& outcome, const std::string& ref);
void markAnswer(Json& event, const std::string& ref, bool tentative);
// One line, without its end.
std::string line(const Message& m);
// Reads one line (its end may be there); throws Malformed with what is wrong.
Message readMessage(std::string_view line);

// A hello of another version, in words; nothing when `theirs` is this side's.
std::optional<std::string> versionMismatch(int64_t theirs, const char* mine, const char* peer);

}  // namespace corvane::protocol
