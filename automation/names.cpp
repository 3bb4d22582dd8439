// SPDX-License-Identifier: MIT
#include "automation/names.h"

namespace corvane {
namespace {
// ASCII only: a name never matches differently because of the locale.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

bool sameName(std::string_view a, std::string_view b) {
  // Besides being quick, this keeps b[i] in range in the loop.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view trimmed(std::string_view text, std::string_view blanks) {
  const size_t first = text.find_first_not_of(blanks);
  // Empty or all-blank text ends here; substr would throw on npos.
  if (first == std::string_view::npos) return {};
  // For "  ab " first is 2 and the last kept index 3, so the length is 2.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void trim(std::string& text, std::string_view blanks) {
  const std::string_view kept = trimmed(text, blanks);
  // An all-blank text yields a view with no data pointer, so no offset could be taken from it.
  if (kept.empty()) {
    text.clear();
    return;
  }
  const size_t start = static_cast<size_t>(kept.data() - text.data());
  // The tail goes first, while start still counts from the original beginning.
  text.resize(start + kept.size());
  text.erase(0, start);
}

}  // namespace corvane
