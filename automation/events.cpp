#include "automation/events.h"

namespace corvane {

const EventInfo* findEvent(const std::vector<EventInfo>& events, int32_t id) {
  for (const auto& e : events)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace corvane
