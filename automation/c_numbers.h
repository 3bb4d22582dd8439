// SPDX-License-Identifier: MIT
#pragma once
// Decimal text and numbers in the C locale's form, whatever locale the process runs under.
//
// The receiver's wire format, the control's results and the capture files are fixed: "8.6"
// is eight point six under LC_ALL=de_DE.UTF-8 too. Qt sets the C library's locale from the
// environment, and strtod() and printf() follow it, so they are never used for these; the
// routines here read and write exactly as they do in the C locale. Header-only, so that the
// simulator, which builds on its own, shares it.

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <string>
#include <system_error>

namespace corvane {

// The C locale, made once.
inline locale_t cLocale() {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// strtod() as in the C locale: the same accepted forms, overflow to infinity (errno ERANGE),
// underflow to the nearest representable.
inline double strtodC(const char* text, char** end) {
  return ::strtod_l(text, end, cLocale());
}

// printf("%.<precision>G") and printf("%.<precision>f") as in the C locale.
inline std::string formatGeneral(double x, int precision) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, precision);
  std::string out(buf, ec == std::errc() ? end : buf);
  for (char& c : out)
    if (c == 'e') c = 'E';
  return out;
}
inline std::string formatFixed(double x, int precision) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, precision);
  return std::string(buf, ec == std::errc() ? end : buf);
}

}  // namespace corvane
