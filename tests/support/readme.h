// SPDX-License-Identifier: MIT
#pragma once
// The README's tables, read as rows of cells, so that tests hold them to the tables in code.

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing {

using TableRows = std::vector<std::vector<std::string>>;

// The rows of the first table under the heading, without its header and rule lines.
inline TableRows readmeTable(std::string_view heading) {
  std::ifstream in(CORVANE_README);
  std::string line;
  while (std::getline(in, line) && line != heading) {
  }
  TableRows rows;
  bool inTable = false;
  int headerLines = 0;
  while (std::getline(in, line)) {
    if (line.starts_with("## ")) break;
    if (!line.starts_with("|")) {
      if (inTable) break;
      continue;
    }
    inTable = true;
    if (headerLines < 2) {
      ++headerLines;
      continue;
    }
    std::vector<std::string> cells;
    std::string_view rest(line);
    rest.remove_prefix(1);
    while (!rest.empty()) {
      size_t bar = rest.find(" |");
      std::string_view cell = rest.substr(0, bar);
      while (cell.starts_with(' ')) cell.remove_prefix(1);
      cells.emplace_back(cell);
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 2);
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

// Rows as the README writes them, for a failure message that shows what the table should be.
inline std::string markdownRows(const TableRows& rows) {
  std::ostringstream out;
  for (const auto& row : rows) {
    out << '|';
    for (const auto& cell : row) out << ' ' << cell << " |";
    out << '\n';
  }
  return out.str();
}

}  // namespace corvane::testing
