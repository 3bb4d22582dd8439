// SPDX-License-Identifier: MIT
#pragma once
// Event plumbing: sinks are called by event id with the parameters by reference, so that a
// handler's assignment reaches the raiser.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "automation/export.h"
#include "automation/variant.h"
#include "automation/variant_refs.h"

namespace corvane {

struct EventInfo {
  std::string name;
  int32_t id = 0;
  std::vector<ParamInfo> params;
};

class CORVANE_EXPORT EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void onEvent(int32_t id, VariantRefs params) = 0;
};

class CORVANE_EXPORT EventSource {
 public:
  void advise(EventSink* sink) {
    if (sink && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end())
      sinks_.push_back(sink);
  }
  void unadvise(EventSink* sink) {
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
  }

  // Delivers to every sink connected now; a sink that disconnects meanwhile is skipped.
  void raise(int32_t id, std::initializer_list<Variant*> params) {
    raise(id, VariantRefs(params.begin(), params.size()));
  }
  void raise(int32_t id, VariantRefs params) {
    // Events are raised for every received byte: spare the usual single sink the snapshot.
    if (sinks_.size() == 1) {
      sinks_.front()->onEvent(id, params);
      return;
    }
    std::vector<EventSink*> now = sinks_;
    for (EventSink* sink : now)
      if (std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end()) sink->onEvent(id, params);
  }

 private:
  std::vector<EventSink*> sinks_;
};

CORVANE_EXPORT const EventInfo* findEvent(const std::vector<EventInfo>& events, int32_t id);
// An event by name, matched without regard to case.
CORVANE_EXPORT const EventInfo* findEvent(const std::vector<EventInfo>& events,
                                          std::string_view name);

}  // namespace corvane
