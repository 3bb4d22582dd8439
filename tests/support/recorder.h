// SPDX-License-Identifier: MIT
#pragma once
// Test fixtures shared by every test: an event sink that records what it is given.

#include <functional>
#include <string>
#include <vector>

#include "automation/events.h"
#include "automation/variant.h"

namespace corvane::testing {

struct RecordedEvent {
  int32_t id;
  std::string name;
  std::vector<Variant> params;
};

class EventRecorder : public EventSink {
 public:
  void onEvent(int32_t id, VariantRefs params) override;

  // Runs inside the event, before it is recorded: a handler that may assign to parameters.
  std::function<void(int32_t id, std::span<Variant* const> params)> handler;

  std::vector<RecordedEvent> events;
  std::vector<RecordedEvent> named(const std::string& name) const;
  // The ControlError reports as (number, description, source).
  std::vector<RecordedEvent> errors() const { return named("ControlError"); }
  // The Source of each ControlError report, in order.
  std::vector<std::string> errorSources() const;
  void clear() { events.clear(); }
};

}  // namespace corvane::testing
