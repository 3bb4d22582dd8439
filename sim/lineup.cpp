// SPDX-License-Identifier: MIT
#include "lineup.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <set>
#include <string_view>

namespace corvane::sim {

// Reads a channel lineup from text and answers lookups in it. readLineup skips blank and # lines,
// takes the first word of a line as the kind of record and splits the rest at the bars; a song
// belongs to the channel line last read before it. Parser checks single fields and holds the
// current line number, so that a fault in the text is thrown as a LineupError naming source and
// line. The finished channels are sorted by number, and nextAfter relies on that order.
const Channel* Lineup::find(int number) const {
  for (const auto& c : channels)
    if (c.number == number) return &c;
  return nullptr;
}

// Wraps around at the end, and the number itself need not be listed: with channels 3, 8 and 20, 5
// gives 8 and 20 gives 3. The pointer refers into channels and is good only while that vector is
// unchanged.
const Channel* Lineup::nextAfter(int number) const {
  if (channels.empty()) return nullptr;
  for (const auto& c : channels)
    if (c.number > number) return &c;
  return &channels.front();
}

namespace {

// The carriage return is in the set so that files with CRLF line ends read the same.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// Gives one field more than there are bars, and keeps empty ones: "a||b" makes three, and an empty
// string makes one empty field. A missing value thus reaches the field checks instead of shifting
// its neighbours.
std::vector<std::string_view> splitFields(std::string_view s) {
  std::vector<std::string_view> fields;
  while (true) {
    const auto bar = s.find('|');
    fields.push_back(trim(s.substr(0, bar)));
    if (bar == std::string_view::npos) break;
    s.remove_prefix(bar + 1);
  }
  return fields;
}

class Parser {
 public:
  explicit Parser(const std::string& sourceName) : source_(sourceName) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw LineupError(source_ + ":" + std::to_string(line_) + ": " + what);
  }

  void setLine(int line) { line_ = line; }

  // Both limits are included. The whole field must be used up, so 12a is refused and not read as
  // 12.
  int number(std::string_view text, int low, int high, const char* what) const {
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high)
      fail(std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
           std::to_string(high) + ", not '" + std::string(text) + "'");
    return value;
  }

  // Only printable ASCII: the receiver's labels are plain characters, and it keeps the header
  // byte pair from ever appearing inside a reply.
  std::string text(std::string_view field, std::size_t width, const char* what) const {
    if (field.empty()) fail(std::string(what) + " is empty");
    if (field.size() > width)
      fail(std::string(what) + " '" + std::string(field) + "' is longer than " +
           std::to_string(width) + " characters");
    // Blanks around a field are already trimmed, but a tab inside it is refused here.
    for (unsigned char c : field)
      if (c < 0x20 || c > 0x7E) fail(std::string(what) + " holds a character outside plain ASCII");
    return std::string(field);
  }

 private:
  std::string source_;
  int line_ = 0;
};

}  // namespace

Lineup readLineup(std::istream& in, const std::string& sourceName) {
  Parser p(sourceName);
  Lineup lineup;
  std::set<int> numbers;
  std::string raw;
  int lineNo = 0;
  int channelLine = 0;
  auto checkLastHasSongs = [&] {
    if (!lineup.channels.empty() && lineup.channels.back().songs.empty()) {
      // A missing song shows only at the next channel line or at the end of the input, so the
      // error is moved back to the line of the channel concerned.
      p.setLine(channelLine);
      p.fail("channel " + std::to_string(lineup.channels.back().number) + " has no songs");
    }
  };
  while (std::getline(in, raw)) {
    p.setLine(++lineNo);
    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const auto space = line.find_first_of(" \t");
    const std::string_view keyword = line.substr(0, space);
    const auto fields =
        splitFields(space == std::string_view::npos ? std::string_view{} : line.substr(space + 1));
    if (keyword == "channel") {
      checkLastHasSongs();
      if (fields.size() < 3 || fields.size() > 4)
        p.fail("expected: channel <number> | <name> | <genre> [| premium]");
      Channel c;
      c.number = p.number(fields[0], 0, 255, "channel number");
      if (!numbers.insert(c.number).second)
        p.fail("channel " + std::to_string(c.number) + " is listed twice");
      c.name = p.text(fields[1], kLabelWidth, "channel name");
      c.genre = p.text(fields[2], kLabelWidth, "genre");
      if (fields.size() == 4) {
        // A bar at the end of the line makes an empty fourth field, which is refused here as well.
        if (fields[3] != "premium") p.fail("unknown channel flag '" + std::string(fields[3]) + "'");
        c.premium = true;
      }
      lineup.channels.push_back(std::move(c));
      channelLine = lineNo;
    } else if (keyword == "song") {
      if (lineup.channels.empty()) p.fail("song before the first channel");
      if (fields.size() != 3) p.fail("expected: song <artist> | <title> | <seconds>");
      Song s;
      s.artist = p.text(fields[0], kExtendedWidth, "artist");
      s.title = p.text(fields[1], kExtendedWidth, "title");
      s.seconds = p.number(fields[2], 1, kMaxSongSeconds, "song length");
      // While reading, back() is the channel read last, which is why sorting has to wait until the
      // input ends.
      lineup.channels.back().songs.push_back(std::move(s));
    } else {
      p.fail("unknown record '" + std::string(keyword) + "'");
    }
  }
  checkLastHasSongs();
  if (lineup.channels.empty()) {
    p.setLine(lineNo);
    p.fail("no channels");
  }
  // Numbers are unique by now, so the order is fully determined even though std::sort isn't
  // stable.
  std::sort(lineup.channels.begin(), lineup.channels.end(),
            [](const Channel& a, const Channel& b) { return a.number < b.number; });
  return lineup;
}

Lineup loadLineup(const std::string& path) {
  std::ifstream in(path);
  // Without this test a file that can't be opened would read as empty input and be reported as
  // having no channels.
  if (!in) throw LineupError(path + ": cannot be opened");
  return readLineup(in, path);
}

}  // namespace corvane::sim
