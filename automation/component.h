// SPDX-License-Identifier: MIT
#pragma once
// What a component host needs of a visual control created by ProgID.

#include <cstdint>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "automation/events.h"
#include "automation/export.h"
#include "automation/property_bag.h"

namespace corvane {

class CORVANE_EXPORT Component : public Dispatch {
 public:
  virtual const std::vector<EventInfo>& events() const = 0;
  virtual void advise(EventSink* sink) = 0;
  virtual void unadvise(EventSink* sink) = 0;

  // Lifecycle, delivered by the host.
  virtual void InitProperties() = 0;
  virtual void ReadProperties(PropertyBag& bag) = 0;
  virtual void WriteProperties(PropertyBag& bag) = 0;
  virtual void Resize() = 0;
  virtual void Terminate() = 0;

  // The control's extent in twips. The host sets the size it wants and then delivers Resize,
  // after which the control may have chosen another.
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  virtual void setExtent(int32_t width, int32_t height) = 0;

  // What the control shows: a bitmap (BMP file bytes) placed within its extent, in twips.
  struct Picture {
    int32_t left = 0, top = 0, width = 0, height = 0;
    uint32_t background = 0;  // colour value, blue-green-red order
    std::string bitmap;
  };
  virtual Picture picture() const = 0;
};

// The one symbol a component library exports: creates the component of a ProgID, or null.
using ComponentFactory = Component* (*)(const char* progId);
inline constexpr const char* kComponentFactorySymbol = "corvane_create_component";

// Optional symbols of a component library that drives a serial port, for hosts that run one
// control per thread. The first maps port `port` to `device` for the calling thread (null or
// empty drops the mapping). The second writes the device port `port` opens on the calling
// thread into `out` (NUL-terminated, cut to `size`) and gives the path's full length.
using PortMapper = void (*)(int16_t port, const char* device);
inline constexpr const char* kPortMapperSymbol = "corvane_map_port";
using PortResolver = size_t (*)(int16_t port, char* out, size_t size);
inline constexpr const char* kPortResolverSymbol = "corvane_port_device";

}  // namespace corvane
