// SPDX-License-Identifier: MIT
#include "protocol/statement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "automation/names.h"

namespace corvane::protocol {
namespace {

// Reads a line of text into a statement, and writes values and calls as lines these readers take.
// A line is cut into tokens first; parseStatement then takes off an id, picks the kind by the
// first word and hands a call's other words to parseLiteral. What is wrong, in either direction,
// ends in refuse, whose exception says why, while statementRef, helloVersion and signalInterval
// catch it and answer with nothing. No state is kept between calls, so they may come in any order.
[[noreturn]] void refuse(const std::string& why) {
  throw std::invalid_argument(why);
}

// ASCII only, whatever the locale says a letter is: member names are ASCII.
bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Gives -1 for a character that is no hex digit, so callers test for a negative value before they
// combine digits.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Integers are 16-bit when they fit and 32-bit otherwise.
Variant integer(int64_t v, std::string_view token) {
  // The value decides the width, not the spelling: 32767 is 16-bit, 32768 is 32-bit, and so is
  // &HFFFF, which is 65535 here and not -1.
  if (v >= -32768 && v <= 32767) return Variant(static_cast<int16_t>(v));
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
    return Variant(static_cast<int32_t>(v));
  refuse("integer out of range: " + std::string(token));
}

Variant quoted(std::string_view token) {
  // parseLiteral can be called with a token that did not come from tokens, so the closing quote is
  // checked here again.
  if (token.size() < 2 || token.back() != '"') refuse("unterminated text: " + std::string(token));
  std::string out;
  for (size_t i = 1; i + 1 < token.size(); ++i) {
    char c = token[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // The escaped character must come before the closing quote. In a token of three characters,
    // quote, backslash, quote, the last quote is the end of the text and cannot also be escaped.
    if (i + 2 >= token.size()) refuse("unfinished escape in " + std::string(token));
    char e = token[++i];
    if (e == '"' || e == '\\') {
      out += e;
    } else if (e == 'x') {
      // Both lookups stop short of the closing quote, so "\x4" has a high digit but no low one and
      // is refused. With \x41 the byte is 4 * 16 + 1 = 65, "A".
      int hi = i + 1 < token.size() - 1 ? hexDigit(token[i + 1]) : -1;
      int lo = i + 2 < token.size() - 1 ? hexDigit(token[i + 2]) : -1;
      if (hi < 0 || lo < 0) refuse("\\x needs two hex digits in " + std::string(token));
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      refuse(std::string("unknown escape \\") + e + " in " + std::string(token));
    }
  }
  return Variant(std::move(out));
}

// Splits a line into tokens: texts in double quotes stay whole, a # outside them ends it.
std::vector<std::string_view> tokens(std::string_view line) {
  // The tokens are views into the line, not copies: they hold only as long as the caller's text
  // does, so what a Statement keeps is copied out of them.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    // Looked at only where a token would start; inside a bare word a # is one more character of
    // it.
    if (c == '#') break;
    size_t start = i;
    // A backslash takes the next character with it, so an escaped quote does not end the text. The
    // escapes themselves are left undecoded for quoted, and the token keeps its quotes, by which
    // parseLiteral knows it for a text.
    if (c == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') i += line[i] == '\\' && i + 1 < line.size() ? 2 : 1;
      if (i >= line.size()) refuse("unterminated text: " + std::string(line.substr(start)));
      ++i;
    } else {
      // A quote ends a bare word as a blank does, so 8"a" makes two tokens.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
             line[i] != '\n' && line[i] != '"')
        ++i;
    }
    out.push_back(line.substr(start, i - start));
  }
  return out;
}

// The whole token must be digits: from_chars stops at the first character it cannot use, so "3s"
// gives 3 with its end short of the token's and is refused. An empty token, a negative number and
// one beyond 64 bits are refused too.
int64_t whole(std::string_view token, const char* what) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
  if (ec != std::errc() || p != token.data() + token.size() || v < 0)
    refuse(what + std::string(token));
  return v;
}

int64_t milliseconds(std::string_view token) {
  return whole(token, "not a number of milliseconds: ");
}

// "/" is left out because refOf splits the id from the waiting time at it.
bool isRefCharacter(char c) {
  return isNameCharacter(c) || c == '.' || c == ':' || c == '-';
}

// The id is held without its "@"; no replyWithinMs means the token had no "/", which is not the
// same as a wait of 0.
struct Ref {
  std::string id;
  std::optional<int64_t> replyWithinMs;
};

// An id: "@", its characters and, after a "/", how long its client waits for the reply; a bad
// one is refused rather than taken for a statement.
Ref refOf(std::string_view token) {
  std::string_view ref = token.substr(1);
  Ref out;
  // The time is cut off before the id is checked, so its characters do not count towards
  // kLongestRef. "@7/5000" gives id "7" and 5000; "@/5" leaves an empty id, refused below.
  if (const size_t slash = ref.find('/'); slash != std::string_view::npos) {
    out.replyWithinMs = whole(ref.substr(slash + 1), "not a number of milliseconds: ");
    ref = ref.substr(0, slash);
  }
  if (ref.empty() || ref.size() > kLongestRef ||
      !std::all_of(ref.begin(), ref.end(), isRefCharacter))
    refuse("not a statement id (@ and up to " + std::to_string(kLongestRef) +
           " letters, digits or _.:-, then /MS if any): " + std::string(token));
  out.id = std::string(ref);
  return out;
}

}  // namespace

// The forms are tried in turn, integer before real: "2.5" stops the integer reader at the dot and
// goes on to the real one, while "25" never gets there and stays an integer.
Variant parseLiteral(std::string_view t) {
  if (t.empty()) refuse("empty argument");
  if (t.front() == '"') return quoted(t);
  if (sameName(t, "True")) return Variant(true);
  if (sameName(t, "False")) return Variant(false);
  if (sameName(t, "Null")) return Variant::null();
  if (sameName(t, "Empty")) return Variant();
  if (t.size() > 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h')) {
    int64_t v = 0;
    auto [p, ec] = std::from_chars(t.data() + 2, t.data() + t.size(), v, 16);
    if (ec != std::errc() || p != t.data() + t.size())
      refuse("not a hexadecimal number: " + std::string(t));
    return integer(v, t);
  }
  const char* end = t.data() + t.size();
  int64_t whole = 0;
  auto [p, ec] = std::from_chars(t.data(), end, whole);
  if (ec == std::errc() && p == end) return integer(whole, t);
  double real = 0;
  auto [q, ec2] = std::from_chars(t.data(), end, real);
  // from_chars reads "nan" and "inf" as reals, so isfinite is what turns them away.
  if (ec2 == std::errc() && q == end && std::isfinite(real)) return Variant(real);
  refuse("not a literal: " + std::string(t));
}

Statement parseStatement(std::string_view line) {
  Statement s;
  auto words = tokens(line);
  // The id goes first, so that the rest is read just as a line without one. An id with nothing
  // after it is an error, while a blank or comment line is a statement of kind Nothing.
  if (!words.empty() && words[0].starts_with('@')) {
    Ref ref = refOf(words[0]);
    s.ref = std::move(ref.id);
    s.replyWithinMs = ref.replyWithinMs;
    words.erase(words.begin());
    if (words.empty()) refuse("an id names no statement: " + std::string(line));
  }
  if (words.empty()) return s;
  std::string_view head = words[0];
  // The reserved words are compared before the call is considered, so a member of such a name
  // cannot be called by a line.
  if (sameName(head, "quit")) {
    if (words.size() != 1) refuse("quit takes no arguments");
    s.kind = Statement::Kind::Quit;
    return s;
  }
  if (sameName(head, "sleep")) {
    if (words.size() != 2) refuse("usage: sleep MS");
    s.kind = Statement::Kind::Sleep;
    s.milliseconds = milliseconds(words[1]);
    return s;
  }
  if (sameName(head, "hello")) {
    if (words.size() != 2) refuse("usage: hello VERSION");
    s.kind = Statement::Kind::Hello;
    s.version = whole(words[1], "not a protocol version: ");
    return s;
  }
  if (sameName(head, "wait")) {
    if (words.size() < 2 || words.size() > 3) refuse("usage: wait EVENT [MS]");
    s.kind = Statement::Kind::Wait;
    s.name = std::string(words[1]);
    s.milliseconds = words.size() == 3 ? milliseconds(words[2]) : 5000;
    return s;
  }
  for (char c : head)
    if (!isNameCharacter(c)) refuse("not a member name: " + std::string(head));
  s.kind = Statement::Kind::Call;
  s.name = std::string(head);
  for (size_t i = 1; i < words.size(); ++i) {
    // Only a bare _ omits an argument; a quoted "_" still has its quotes here and becomes a text.
    if (words[i] == "_")
      s.args.emplace_back(std::nullopt);
    else
      s.args.emplace_back(parseLiteral(words[i]));
  }
  return s;
}

std::string writeLiteral(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
      return "Empty";
    case VarType::Null:
      return "Null";
    case VarType::Bool:
      return v.boolRaw() != 0 ? "True" : "False";
    case VarType::I2:
    case VarType::I4:
      return std::to_string(v.i4());
    case VarType::R8: {
      const double d = v.r8();
      if (!std::isfinite(d)) refuse("a real that is not finite has no literal");
      char buffer[64];
      // Without a precision to_chars writes the shortest text that reads back as the same double,
      // so 0.1 is "0.1"; 64 characters are ample for it.
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
      std::string text(buffer, end);
      // Written as a whole number it would read back as an integer.
      if (text.find_first_of(".e") == std::string::npos) text += ".0";
      return text;
    }
    case VarType::Str: {
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::string out = "\"";
      // Bytes are taken as unsigned so that those from 0x80 up compare and index as positive
      // numbers: 0xE9 gives kHex[14] and kHex[9], "E9". A line break becomes \x0A, which keeps the
      // call on one line.
      for (unsigned char c : v.str()) {
        if (c == '"' || c == '\\') {
          out += '\\';
          out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0x0F];
        } else {
          out += static_cast<char>(c);
        }
      }
      return out + '"';
    }
    case VarType::Array:
      break;
  }
  refuse("an array has no literal");
}

std::string writeCall(std::string_view member, const std::vector<std::optional<Variant>>& args,
                      std::string_view ref, std::optional<int64_t> replyWithinMs) {
  // The loop below passes an empty name, so it is refused first.
  if (member.empty()) refuse("no member name");
  for (char c : member)
    if (!isNameCharacter(c)) refuse("not a member name: " + std::string(member));
  std::string line;
  if (!ref.empty()) {
    // The id goes through the reader's own check, so one it would refuse, such as "a b", is not
    // written.
    line = "@" + refOf("@" + std::string(ref)).id;
    if (replyWithinMs) {
      if (*replyWithinMs < 0) refuse("a reply is waited for no time");
      line += "/" + std::to_string(*replyWithinMs);
    }
    line += " ";
  }
  line += member;
  for (const auto& a : args) line += " " + (a ? writeLiteral(*a) : std::string("_"));
  return line;
}

// Only the first token is judged, so "@9 sleep x" still gives "9" though parseStatement refuses
// the line.
std::string statementRef(std::string_view line) {
  try {
    const auto words = tokens(line);
    if (words.empty() || !words[0].starts_with('@')) return {};
    return refOf(words[0]).id;
  } catch (const std::invalid_argument&) {
    return {};
  }
}

std::optional<int64_t> helloVersion(std::string_view line) {
  try {
    // Most lines are calls: only those that start with the word are parsed whole.
    const auto words = tokens(line);
    // An id moves the word to look at from the first to the second; whether the id is well formed
    // is left to parseStatement, whose refusal becomes nullopt.
    const size_t head = !words.empty() && words[0].starts_with('@') ? 1 : 0;
    if (words.size() <= head || !sameName(words[head], "hello")) return std::nullopt;
    const Statement s = parseStatement(line);
    return s.version;
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

}  // namespace corvane::protocol

namespace corvane::protocol {

// parseStatement has no kind for this and reads "signal 5" as a call of a member, so a caller that
// wants the interval must ask here first. The line must be exactly two words, which leaves out one
// with an id.
std::optional<int64_t> signalInterval(std::string_view line) {
  try {
    const auto words = tokens(line);
    if (words.size() != 2 || !sameName(words[0], "signal")) return std::nullopt;
    int64_t ms = -1;
    const auto [end, error] =
        std::from_chars(words[1].data(), words[1].data() + words[1].size(), ms);
    if (error != std::errc() || end != words[1].data() + words[1].size()) return std::nullopt;
    if (ms < 0 || ms > kLongestSignalInterval) return std::nullopt;
    return ms;
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

// The caller keeps the value within 0 and kLongestSignalInterval, since signalInterval answers
// nothing for others.
std::string writeSignalInterval(int64_t milliseconds) {
  return "signal " + std::to_string(milliseconds);
}

}  // namespace corvane::protocol
