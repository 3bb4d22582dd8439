// SPDX-License-Identifier: MIT
// Test notation for byte strings: hex bytes and quoted texts padded to a width,
// e.g. "A5 01 'Hits 7'16" is A5, 01 and "Hits 7" followed by ten spaces.
#pragma once

#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane::sim::test {

inline std::string bytes(std::string_view notation) {
  std::string out;
  std::size_t i = 0;
  while (i < notation.size()) {
    const char c = notation[i];
    if (c == ' ') {
      ++i;
    } else if (c == '\'') {
      const auto close = notation.find('\'', i + 1);
      if (close == std::string_view::npos) throw std::invalid_argument("unclosed text");
      std::string text(notation.substr(i + 1, close - i - 1));
      i = close + 1;
      std::size_t width = 0;
      while (i < notation.size() && std::isdigit(static_cast<unsigned char>(notation[i])))
        width = width * 10 + static_cast<std::size_t>(notation[i++] - '0');
      if (width < text.size()) width = text.size();
      text.resize(width, ' ');
      out += text;
    } else {
      const std::string piece(notation.substr(i, 2));
      out.push_back(static_cast<char>(std::strtoul(piece.c_str(), nullptr, 16)));
      i += 2;
    }
  }
  return out;
}

}  // namespace corvane::sim::test
