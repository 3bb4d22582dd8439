// SPDX-License-Identifier: MIT
// Properties and the host-driven lifecycle.
#include "automation/conversions.h"
#include "control/xmcontrol_internal.h"

namespace corvane {
namespace {
// Keeps the splash setting as a 16-bit Boolean, set to True for a fresh control or loaded from the
// host's property bag. Reading and writing share this key and the default True.
constexpr const char* kShowSplashKey = "ShowSplashOnInit";
}

int16_t XMControl::ShowSplash() const {
  return showSplash_;
}

void XMControl::ShowSplash(int16_t& newValue) {
  showSplash_ = newValue;
}

void XMControl::InitProperties() {
  showSplash_ = -1;
}

void XMControl::ReadProperties(PropertyBag& bag) {
  // A bag without the key gives True.
  showSplash_ = toBool(bag.read(kShowSplashKey, Variant(true)));
}

void XMControl::WriteProperties(PropertyBag& bag) {
  bag.write(kShowSplashKey, Variant::boolean(showSplash_), Variant(true));
}

void XMControl::Terminate() {
  // Clears the pointer whichever control it names.
  gXMControl = nullptr;
}

}  // namespace corvane
