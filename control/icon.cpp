#include "control/icon.h"

#include <cstdint>

namespace corvane {
namespace {

constexpr int kSide = 70;

void put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

void put32(std::string& s, uint32_t v) {
  put16(s, static_cast<uint16_t>(v & 0xFFFF));
  put16(s, static_cast<uint16_t>(v >> 16));
}

// A yellow ring on dark blue, the colours of the splash screen.
std::string drawIcon() {
  constexpr int rowBytes = (kSide * 3 + 3) / 4 * 4;
  constexpr uint32_t pixelBytes = rowBytes * kSide;
  std::string bmp;
  bmp += "BM";
  put32(bmp, 54 + pixelBytes);
  put32(bmp, 0);
  put32(bmp, 54);
  put32(bmp, 40);  // BITMAPINFOHEADER
  put32(bmp, kSide);
  put32(bmp, kSide);
  put16(bmp, 1);
  put16(bmp, 24);
  put32(bmp, 0);
  put32(bmp, pixelBytes);
  put32(bmp, 2835);
  put32(bmp, 2835);
  put32(bmp, 0);
  put32(bmp, 0);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int dx = 2 * x - (kSide - 1), dy = 2 * y - (kSide - 1);
      const int r2 = dx * dx + dy * dy;  // in half pixels
      const bool ring = r2 >= 44 * 44 && r2 <= 60 * 60;
      bmp += static_cast<char>(ring ? 0x00 : 0x80);  // blue
      bmp += static_cast<char>(ring ? 0xFF : 0x00);  // green
      bmp += static_cast<char>(ring ? 0xFF : 0x00);  // red
    }
    bmp.append(rowBytes - kSide * 3, '\0');
  }
  return bmp;
}

}  // namespace

const std::string& iconBitmap() {
  static const std::string bitmap = drawIcon();
  return bitmap;
}

}  // namespace corvane
