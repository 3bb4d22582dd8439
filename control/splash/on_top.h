// SPDX-License-Identifier: MIT
#pragma once
// Keeping a window above all others without taking the focus from the window the user is in.

#include <QWidget>

#include "control/splash/twips.h"

namespace corvane::modOnTop {

// Places the form at its twips position (rounded to pixels, halves to even) above every window
// that is not itself kept on top (True), or back among them (False), without activating it,
// and shows it.
void MakeTopMost(QWidget& form, const TwipsRect& place, bool topMost);

}  // namespace corvane::modOnTop
