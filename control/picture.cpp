// SPDX-License-Identifier: MIT
// picIcon: what the control shows, and the size it always takes.
#include "control/icon.h"
#include "control/xmcontrol.h"

namespace corvane {
namespace {
constexpr int32_t kIconTwips = 1095;
}

void XMControl::Resize() {
  // The control always shows exactly the icon, whatever size the host asked for.
  width_ = kIconTwips;
  height_ = kIconTwips;
}

Component::Picture XMControl::picture() const {
  Picture pic;
  pic.left = 0;
  pic.top = 0;
  pic.width = kIconTwips;
  pic.height = kIconTwips;
  pic.background = 0x00000000;
  pic.bitmap = iconBitmap();
  return pic;
}

}  // namespace corvane
