// SPDX-License-Identifier: MIT
#include "control/splash/on_top.h"

namespace corvane::modOnTop {

void MakeTopMost(QWidget& form, const TwipsRect& place, bool topMost) {
  form.setAttribute(Qt::WA_ShowWithoutActivating);
  Qt::WindowFlags flags = form.windowFlags() | Qt::WindowDoesNotAcceptFocus;
  flags.setFlag(Qt::WindowStaysOnTopHint, topMost);
  if (flags != form.windowFlags()) form.setWindowFlags(flags);
  form.setGeometry(twipsToScreenPixels(place));
  form.show();
}

}  // namespace corvane::modOnTop
