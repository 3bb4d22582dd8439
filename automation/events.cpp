// SPDX-License-Identifier: MIT
#include "automation/events.h"

#include "automation/names.h"

namespace corvane {

// Finds an event by id or by name in a linear scan; the first match wins, and the pointer refers
// into the caller's vector.
const EventInfo* findEvent(const std::vector<EventInfo>& events, int32_t id) {
  for (const auto& e : events)
    if (e.id == id) return &e;
  return nullptr;
}

const EventInfo* findEvent(const std::vector<EventInfo>& events, std::string_view name) {
  for (const auto& e : events)
    if (sameName(e.name, name)) return &e;
  return nullptr;
}

}  // namespace corvane
