// SPDX-License-Identifier: MIT
// Script lines through the shell's statement parser, a session of calls and its JSON output,
// under the C locale and an ISO-8859-1 one (the first byte picks): whatever the line, every
// line out is valid JSON and nothing aborts.
#include <clocale>
#include <cstdlib>
#include <sstream>

#include "automation/names.h"
#include "fuzz/fuzz_support.h"
#include "protocol/statement.h"
#include "shell/session.h"
#include "tests/support/locales.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool latin1 = testing::switchLocale(testing::kLatin1Locale, CORVANE_LATIN1_LOCPATH);
  if (!latin1) std::abort();  // fuzzing under one locale only would find half
  XMControl& control = fuzzing::liveControl();
  static std::ostringstream out;
  // Waits and sleeps return at once: there is no event loop here.
  static shell::Session session(control, out,
                                [](int64_t, const std::function<bool()>& done) { return done(); });
  fuzzing::Input in(data, size);
  std::setlocale(LC_ALL, in.byte() & 1 ? testing::kLatin1Locale : "C");
  std::istringstream lines(in.rest());
  int64_t number = 0;
  for (std::string line; std::getline(lines, line);) {
    try {
      // Opening ports is the serial component's business, not the shell's.
      protocol::Statement s = protocol::parseStatement(line);
      if (s.kind == protocol::Statement::Kind::Call && sameName(s.name, "InitializeXM")) continue;
    } catch (const std::invalid_argument&) {
    }
    session.runLine(++number, line);
  }
  std::istringstream printed(out.str());
  for (std::string line; std::getline(printed, line);) (void)shell::Json::parse(line);
  out.str("");
  return 0;
}
