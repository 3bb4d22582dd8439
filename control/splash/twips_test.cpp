// SPDX-License-Identifier: MIT
// Twips against pixels in numbers worked out by hand, since the window tests place their
// expectations with these same routines.
#include "control/splash/twips.h"

#include <gtest/gtest.h>

#include "tests/support/qt_app.h"

namespace corvane {
namespace {

TEST(Twips, ToPixelsRoundsToTheNearestAndHalvesToEven) {
  struct Case {
    double twips;
    double perPixel;
    int pixels;
  } cases[] = {
      {3540, 15, 236},  // 96 DPI: the splash's left edge
      {2025, 15, 135}, {7, 15, 0},     {8, 15, 1},     {0, 15, 0},
      {6, 12, 0},      {18, 12, 2},    {30, 12, 2},    {42, 12, 4},  // 120 DPI: exact halves
      {-18, 12, -2},   {1095, 12, 91}, {1095, 15, 73},
  };
  for (const Case& c : cases)
    EXPECT_EQ(twipsToPixels(c.twips, c.perPixel), c.pixels) << c.twips << " at " << c.perPixel;
}

TEST(Twips, FromPixelsRoundsTheSameWay) {
  struct Case {
    int pixels;
    double perPixel;
    int32_t twips;
  } cases[] = {
      {236, 15, 3540}, {0, 15, 0}, {1, 2.5, 2}, {3, 2.5, 8}, {5, 2.5, 12}, {3, 1440.0 / 115, 38},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pixelsToTwips(c.pixels, c.perPixel), c.twips) << c.pixels << " at " << c.perPixel;
}

TEST(Twips, ARectangleKeepsEachSideInItsPlace) {
  testing::ensureQtApp();
  const double x = screenTwipsPerPixelX(), y = screenTwipsPerPixelY();
  EXPECT_EQ(twipsToScreenPixels({1440, 2880, 720, 4320}),
            QRect(twipsToPixels(1440, x), twipsToPixels(2880, y), twipsToPixels(720, x),
                  twipsToPixels(4320, y)));
}

}  // namespace
}  // namespace corvane
