#pragma once
// Names of members, events, properties and ProgIDs are matched without regard to case.

#include <string>
#include <string_view>

namespace corvane {

std::string lowerCase(std::string_view text);
bool sameName(std::string_view a, std::string_view b);

}  // namespace corvane
