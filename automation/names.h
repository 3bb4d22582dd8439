// SPDX-License-Identifier: MIT
#pragma once
// Names of members, events, properties and ProgIDs are matched without regard to case; names,
// keys and raw replies are read with the blanks at their ends removed.

#include <string>
#include <string_view>

#include "automation/export.h"

namespace corvane {

CORVANE_EXPORT std::string lowerCase(std::string_view text);
CORVANE_EXPORT bool sameName(std::string_view a, std::string_view b);
// The text without the given blanks at either end (spaces only, by default).
CORVANE_EXPORT std::string_view trimmed(std::string_view text, std::string_view blanks = " ");
// The same, in place.
CORVANE_EXPORT void trim(std::string& text, std::string_view blanks = " ");

}  // namespace corvane
