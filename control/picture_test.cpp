// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QImage>

#include "control/xmcontrol.h"

namespace corvane {
namespace {

// Checks the picture a new control gives its host: place and size first, then the raw bitmap
// bytes, and last the image Qt decodes from them.
TEST(Picture, IsASeventyPixelTrueColourIconOnBlack) {
  XMControl control;
  Component::Picture pic = control.picture();
  EXPECT_EQ(pic.left, 0);
  EXPECT_EQ(pic.top, 0);
  EXPECT_EQ(pic.width, 1095);
  EXPECT_EQ(pic.height, 1095);
  EXPECT_EQ(pic.background, 0x00000000u);

  // Byte 28 is read below, so a shorter bitmap has to end the test here.
  ASSERT_GE(pic.bitmap.size(), 30u);
  EXPECT_EQ(pic.bitmap.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<uint8_t>(pic.bitmap[28]), 24);  // bits per pixel

  QImage image = QImage::fromData(reinterpret_cast<const uchar*>(pic.bitmap.data()),
                                  static_cast<int>(pic.bitmap.size()), "BMP");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(70, 70));
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
  int drawn = 0;
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 70; ++x) drawn += image.pixel(x, y) != qRgb(0, 0, 0);
  EXPECT_GT(drawn, 300);  // a motif, not a black square
  // Fewer than 2450 of the 4900 pixels may be drawn, which keeps black the larger part.
  EXPECT_LT(drawn, 70 * 70 / 2);
}

}  // namespace
}  // namespace corvane
