// SPDX-License-Identifier: MIT
#pragma once
// Twips, the unit forms and controls are laid out in: 1440 to the inch, so a screen has
// 1440 / logical DPI twips per pixel, horizontally and vertically. The splash lays itself out
// in them, and so do the hosts above it (the control site, Bandcheck's form).

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <cstdint>

#include "automation/conversions.h"

namespace corvane {

struct TwipsRect {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

inline constexpr double kTwipsPerInch = 1440.0;

inline double screenTwipsPerPixelX() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return kTwipsPerInch / (screen ? screen->logicalDotsPerInchX() : 96.0);
}

inline double screenTwipsPerPixelY() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return kTwipsPerInch / (screen ? screen->logicalDotsPerInchY() : 96.0);
}

// Rounded to the nearest pixel, halves to even.
inline int twipsToPixels(double twips, double twipsPerPixel) {
  return static_cast<int>(roundHalfEven(twips / twipsPerPixel));
}

inline int32_t pixelsToTwips(int pixels, double twipsPerPixel) {
  return static_cast<int32_t>(roundHalfEven(pixels * twipsPerPixel));
}

inline QRect twipsToScreenPixels(const TwipsRect& r) {
  const double x = screenTwipsPerPixelX(), y = screenTwipsPerPixelY();
  return QRect(twipsToPixels(r.left, x), twipsToPixels(r.top, y), twipsToPixels(r.width, x),
               twipsToPixels(r.height, y));
}

}  // namespace corvane
