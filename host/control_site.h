// SPDX-License-Identifier: MIT
#pragma once
// The control site: the widget on a host's form that holds one component, shows its picture,
// delivers its lifecycle and relays its events to the host.

#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "automation/component.h"
#include "automation/dispatch.h"
#include "automation/events.h"
#include "automation/property_bag.h"
#include "host/registry.h"

namespace corvane::host {

class ControlSite : public QWidget, private EventSink {
 public:
  // Takes the component; delivers ReadProperties from the form's stored properties, or
  // InitProperties for a control placed for the first time (no stored properties), then sizes
  // the site as the control wants.
  ControlSite(std::unique_ptr<Component> component, const std::optional<PropertyBag>& stored,
              QWidget* parent = nullptr);
  // Creates the component of a ProgID (see createComponent) and sites it.
  static ControlSite* create(std::string_view progId, const std::optional<PropertyBag>& stored,
                             const ComponentRegistry& registry, QWidget* parent = nullptr);
  // Delivers Terminate, then releases the component.
  ~ControlSite() override;

  Component& component() { return *component_; }
  // Receives the component's events by event id; null disconnects the host.
  void setEventSink(EventSink* host) { host_ = host; }

  // Late-bound calls by dispatch id; fail as the member does.
  Variant invoke(int32_t dispid, std::vector<Variant>& args);
  Variant invoke(int32_t dispid);

  // The control's properties as it writes them for the form to store.
  PropertyBag writeProperties();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onEvent(int32_t id, VariantRefs params) override;
  // Asks the control for a size (pixels), delivers Resize and takes the size it chose.
  void resizeControl(QSize requested);

  std::unique_ptr<Component> component_;
  EventSink* host_ = nullptr;
  QImage image_;
  bool resizing_ = false;
};

}  // namespace corvane::host
