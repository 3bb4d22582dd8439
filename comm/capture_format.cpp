// SPDX-License-Identifier: MIT
#include "comm/capture_format.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "automation/c_numbers.h"

namespace corvane::capture {
namespace {

// Reads and writes a line-based text capture of serial traffic: a header line, then open, tx, rx
// and close records, each with a time and an opening's number. readCapture takes the stream line
// by line, lets a LineReader parse the fields through nextField, and itself checks the order of
// records across lines. The first bad line ends the read with an Error naming source and line, so
// no partial result comes back. formatRecord turns one record into one line and leaves the header
// to its caller.
const char* kindName(Record::Kind kind) {
  switch (kind) {
    case Record::Kind::Open:
      return "open";
    case Record::Kind::Tx:
      return "tx";
    case Record::Kind::Rx:
      return "rx";
    case Record::Kind::Close:
      break;
  }
  return "close";
}

// Compares against kindName, so the words accepted on reading are the ones written. The match is
// exact and case-sensitive.
std::optional<Record::Kind> kindOf(std::string_view word) {
  for (auto kind : {Record::Kind::Open, Record::Kind::Tx, Record::Kind::Rx, Record::Kind::Close})
    if (word == kindName(kind)) return kind;
  return std::nullopt;
}

// Splits off the next field at single spaces; empty when none is left.
std::string_view nextField(std::string_view& rest) {
  size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  size_t end = rest.find(' ');
  std::string_view field = rest.substr(0, end);
  // The space after the field stays at the front of rest; openFields relies on it to rebuild a
  // device path with spaces.
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  return field;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Parses the fields of one line and throws through fail on the first bad one. It holds source by
// reference, so it must not outlive that string.
class LineReader {
 public:
  LineReader(const std::string& source, int64_t line) : source_(source), line_(line) {}

  [[noreturn]] void fail(const std::string& why) const { throw Error(source_, line_, why); }

  double time(std::string_view field) const {
    if (field.empty()) fail("the time is missing");
    // strtodC needs a terminated string, which a string_view doesn't promise.
    std::string text(field);
    char* end = nullptr;
    errno = 0;
    double t = strtodC(text.c_str(), &end);
    // The character check narrows what strtodC may accept to digits and a point: "1e3" and "+1"
    // are refused.
    if (errno || *end || end == text.c_str() || !std::isfinite(t) || t < 0 ||
        text.find_first_not_of("0123456789.") != std::string::npos)
      fail("\"" + text + "\" is not a time in seconds");
    return t;
  }

  int64_t session(std::string_view field) const {
    std::string text(field);
    if (text.empty()) fail("the opening's number is missing");
    // The length test comes before stoll: twelve digits always fit in 64 bits, so stoll can't
    // throw out of range here.
    if (text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12 ||
        std::stoll(text) < 1)
      fail("\"" + text + "\" is not an opening's number (1, 2, ...)");
    return std::stoll(text);
  }

  std::string bytes(std::string_view rest) const {
    std::string out;
    for (std::string_view piece = nextField(rest); !piece.empty(); piece = nextField(rest)) {
      if (piece.size() != 2 || hexDigit(piece[0]) < 0 || hexDigit(piece[1]) < 0)
        fail("\"" + std::string(piece) + "\" is not a byte as two hex digits");
      // "1F" gives 1 * 16 + 15 = 31.
      out.push_back(static_cast<char>(hexDigit(piece[0]) * 16 + hexDigit(piece[1])));
    }
    if (out.empty()) fail("no bytes");
    return out;
  }

  void openFields(std::string_view rest, Record& r) const {
    for (std::string_view field = nextField(rest); !field.empty(); field = nextField(rest)) {
      size_t eq = field.find('=');
      if (eq == std::string_view::npos || eq == 0)
        fail("\"" + std::string(field) + "\" is not a key=value setting");
      std::string key(field.substr(0, eq));
      if (key == "device") {
        // The device runs to the end of the line: a path may hold spaces.
        std::string device(field.substr(eq + 1));
        // For "device=/tmp/a b" the field ends at "/tmp/a" and rest is " b", so appending it
        // restores the whole path.
        device += rest;
        if (device.empty()) fail("the device is empty");
        r.device = std::move(device);
        break;
      }
      // Settings keep their order and duplicates. Only the first '=' splits, so a value may hold
      // more of them or be empty.
      r.settings.emplace_back(std::move(key), std::string(field.substr(eq + 1)));
    }
    if (r.device.empty()) fail("an open line ends with device=PATH");
  }

 private:
  const std::string& source_;
  int64_t line_;
};

}  // namespace

Error::Error(const std::string& source, int64_t line, const std::string& why)
    : std::runtime_error(source + ", line " + std::to_string(line) + ": " + why), line_(line) {}

std::string hexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  // Unsigned, because a negative char would index outside kDigits.
  for (unsigned char b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
  return out;
}

std::string formatRecord(const Record& r) {
  std::string line = std::string(kindName(r.kind)) + " " + formatFixed(r.time, 6) + " " +
                     std::to_string(r.session);
  switch (r.kind) {
    case Record::Kind::Open:
      for (const auto& [key, value] : r.settings) line += " " + key + "=" + value;
      // The device goes last because openFields takes everything after "device=" as the path. Keys
      // and values before it must hold no spaces to read back.
      line += " device=" + r.device;
      break;
    case Record::Kind::Tx:
    case Record::Kind::Rx:
      line += " " + hexOf(r.bytes);
      break;
    case Record::Kind::Close:
      break;
  }
  line += '\n';
  return line;
}

std::vector<Record> readCapture(std::istream& in, const std::string& source) {
  std::vector<Record> records;
  // An absent number was never opened; false means opened and closed.
  std::map<int64_t, bool> openNow;  // opening -> still open
  double lastTime = 0;
  std::string text;
  int64_t number = 0;
  while (std::getline(in, text)) {
    ++number;
    LineReader reader(source, number);
    // getline leaves eof set only when the last line had no end-of-line.
    if (in.eof()) reader.fail("the line is cut short (no end of line): the capture is truncated");
    if (number == 1) {
      if (text != kHeaderLine)
        reader.fail("not a capture: the first line must be \"" + std::string(kHeaderLine) + "\"");
      continue;
    }
    if (text.empty() || text[0] == '#') continue;
    std::string_view rest = text;
    std::string_view word = nextField(rest);
    std::optional<Record::Kind> kind = kindOf(word);
    if (!kind) reader.fail("\"" + std::string(word) + "\" is not a record (open, tx, rx or close)");
    Record r;
    r.kind = *kind;
    r.line = number;
    r.time = reader.time(nextField(rest));
    // One clock covers all openings, even interleaved ones. Equal times pass.
    if (r.time < lastTime) reader.fail("the time goes back");
    lastTime = r.time;
    r.session = reader.session(nextField(rest));
    auto known = openNow.find(r.session);
    switch (r.kind) {
      case Record::Kind::Open:
        // A closed opening is still in the map, so its number can't be used again.
        if (known != openNow.end())
          reader.fail("opening " + std::to_string(r.session) + " is opened twice");
        reader.openFields(rest, r);
        openNow[r.session] = true;
        break;
      case Record::Kind::Tx:
      case Record::Kind::Rx:
        if (known == openNow.end() || !known->second)
          reader.fail("opening " + std::to_string(r.session) + " is not open");
        r.bytes = reader.bytes(rest);
        break;
      case Record::Kind::Close:
        if (known == openNow.end() || !known->second)
          reader.fail("opening " + std::to_string(r.session) + " is not open");
        // Trailing spaces still pass, since nextField returns empty for them.
        if (!nextField(rest).empty()) reader.fail("a close line has nothing after the opening");
        known->second = false;
        break;
    }
    records.push_back(std::move(r));
  }
  // A read error ends the loop just as the end of input does, so it is told apart here. Openings
  // never closed are accepted.
  if (in.bad()) throw Error(source, number, "cannot be read");
  if (number == 0) throw Error(source, 1, "empty: not a capture");
  return records;
}

}  // namespace corvane::capture
