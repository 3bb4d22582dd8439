// SPDX-License-Identifier: MIT
#include "tests/support/recorder.h"

#include "control/xmcontrol.h"

namespace corvane::testing {

void EventRecorder::onEvent(int32_t id, VariantRefs params) {
  if (handler) handler(id, params);
  RecordedEvent e{id, {}, {}};
  // An id that findEvent does not know is still recorded, with an empty name.
  if (const EventInfo* info = findEvent(xmControlEvents(), id)) e.name = info->name;
  // Copied by value: the pointers may lead to the sender's locals, as in GetProgressInformation,
  // which end with that call.
  for (Variant* p : params) e.params.push_back(*p);
  events.push_back(std::move(e));
}

std::vector<RecordedEvent> EventRecorder::named(const std::string& name) const {
  std::vector<RecordedEvent> out;
  for (const auto& e : events)
    if (e.name == name) out.push_back(e);
  return out;
}

std::vector<std::string> EventRecorder::errorSources() const {
  std::vector<std::string> out;
  // at() throws std::out_of_range if a report holds fewer than three parameters.
  for (const auto& e : errors()) out.push_back(e.params.at(2).str());
  return out;
}

}  // namespace corvane::testing
