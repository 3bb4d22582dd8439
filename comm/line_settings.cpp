// SPDX-License-Identifier: MIT
#include "comm/line_settings.h"

#include <charconv>
#include <vector>

namespace corvane::comm {
namespace {

// Turns a settings text into a LineSettings value in two steps: the text is cut at each comma,
// then each of the four pieces goes to its own strict converter. One piece that fails empties the
// whole result, so a caller gets complete settings or none. The pieces are views into the caller's
// text, and nothing is trimmed.
std::vector<std::string_view> fields(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    // A trailing comma leaves an empty last field, so "9600,N,8,1," yields five and fails the
    // count.
    out.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

std::optional<int32_t> wholeNumber(std::string_view text) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use: "96OO" gives 96 with end on the letter
  // O, hence the end check. A number too big for int32_t sets ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Parity> parityOf(std::string_view text) {
  // Also keeps text[0] from being read on an empty field.
  if (text.size() != 1) return std::nullopt;
  switch (text[0]) {
    case 'N':
    case 'n':
      return Parity::None;
    case 'E':
    case 'e':
      return Parity::Even;
    case 'O':
    case 'o':
      return Parity::Odd;
    case 'M':
    case 'm':
      return Parity::Mark;
    case 'S':
    case 's':
      return Parity::Space;
  }
  return std::nullopt;
}

std::optional<StopBits> stopBitsOf(std::string_view text) {
  if (text == "1") return StopBits::One;
  if (text == "1.5") return StopBits::OneAndHalf;
  if (text == "2") return StopBits::Two;
  return std::nullopt;
}

}  // namespace

std::optional<LineSettings> parseLineSettings(std::string_view text) {
  std::vector<std::string_view> f = fields(text);
  if (f.size() != 4) return std::nullopt;
  std::optional<int32_t> baud = wholeNumber(f[0]);
  std::optional<Parity> parity = parityOf(f[1]);
  std::optional<int32_t> dataBits = wholeNumber(f[2]);
  std::optional<StopBits> stopBits = stopBitsOf(f[3]);
  // Each optional is tested before it is dereferenced, so the order within this condition matters.
  if (!baud || *baud <= 0 || !parity || !dataBits || *dataBits < 5 || *dataBits > 8 || !stopBits)
    return std::nullopt;
  return LineSettings{*baud, *parity, *dataBits, *stopBits};
}

}  // namespace corvane::comm
