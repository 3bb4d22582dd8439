// SPDX-License-Identifier: MIT
#include "host/control_site.h"

#include <QPainter>
#include <QResizeEvent>

#include "control/splash/twips.h"
#include "host/loader.h"

namespace corvane::host {
namespace {

// Shows one component as a fixed-size widget, converting between the component's twips and the
// widget's pixels. The constructor connects the site as event sink, loads or initializes the
// properties and then sizes the site. That first sizing and later resize events both go through
// resizeControl, which keeps the decoded picture for paintEvent. Events are passed on while a host
// sink is set. Colours hold red in the lowest byte, so 0x0000FF is pure red.
QColor fromBgr(uint32_t value) {
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

}  // namespace

ControlSite::ControlSite(std::unique_ptr<Component> component,
                         const std::optional<PropertyBag>& stored, QWidget* parent)
    : QWidget(parent), component_(std::move(component)) {
  // Connected before the properties are delivered; events raised during construction still go
  // nowhere, because host_ is null until setEventSink.
  component_->advise(this);
  if (stored) {
    PropertyBag bag = *stored;
    component_->ReadProperties(bag);
  } else {
    component_->InitProperties();
  }
  resizeControl(QSize(twipsToPixels(component_->width(), screenTwipsPerPixelX()),
                      twipsToPixels(component_->height(), screenTwipsPerPixelY())));
}

ControlSite* ControlSite::create(std::string_view progId, const std::optional<PropertyBag>& stored,
                                 const ComponentRegistry& registry, QWidget* parent) {
  return new ControlSite(createComponent(progId, registry), stored, parent);
}

ControlSite::~ControlSite() {
  // Disconnected first, so that nothing raised during Terminate reaches a site being destroyed.
  component_->unadvise(this);
  component_->Terminate();
  component_.reset();
}

Variant ControlSite::invoke(int32_t dispid, std::vector<Variant>& args) {
  return corvane::invoke(*component_, dispid, args);
}

Variant ControlSite::invoke(int32_t dispid) {
  return corvane::invoke(*component_, dispid);
}

PropertyBag ControlSite::writeProperties() {
  PropertyBag bag;
  component_->WriteProperties(bag);
  return bag;
}

void ControlSite::onEvent(int32_t id, VariantRefs params) {
  if (host_) host_->onEvent(id, params);
}

void ControlSite::resizeControl(QSize requested) {
  // setFixedSize below can send a resizeEvent that leads back here; the flag ends that recursion.
  if (resizing_) return;
  resizing_ = true;
  const double tx = screenTwipsPerPixelX(), ty = screenTwipsPerPixelY();
  component_->setExtent(pixelsToTwips(requested.width(), tx),
                        pixelsToTwips(requested.height(), ty));
  component_->Resize();
  const Component::Picture pic = component_->picture();
  image_ = QImage::fromData(reinterpret_cast<const uchar*>(pic.bitmap.data()),
                            static_cast<int>(pic.bitmap.size()), "BMP");
  // The extent is read back because the component may have settled on another size than the one
  // requested.
  setFixedSize(twipsToPixels(component_->width(), tx), twipsToPixels(component_->height(), ty));
  resizing_ = false;
  update();
}

void ControlSite::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  resizeControl(event->size());
}

void ControlSite::paintEvent(QPaintEvent*) {
  const Component::Picture pic = component_->picture();
  const TwipsRect place{pic.left, pic.top, pic.width, pic.height};
  const QRect target = twipsToScreenPixels(place);
  QPainter painter(this);
  painter.fillRect(target, fromBgr(pic.background));
  // At its own size from the corner, cut at the box's edge: a picture box never scales.
  painter.setClipRect(target);
  if (!image_.isNull()) painter.drawImage(target.topLeft(), image_);
}

}  // namespace corvane::host
