// SPDX-License-Identifier: MIT
#include "control/icon.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvane {
namespace {
constexpr int kIconPixels = 70;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

// A dish on a stand, its feed, and the signal coming in, on black. Drawn here rather than kept
// as a file so that the library needs nothing beside it.
class IconCanvas {
 public:
  IconCanvas() : pixels_(kIconPixels * kIconPixels) {}

  void plot(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < kIconPixels && y < kIconPixels) pixels_[y * kIconPixels + x] = c;
  }
  void line(double x0, double y0, double x1, double y1, double width, Rgb c) {
    for (int y = 0; y < kIconPixels; ++y)
      for (int x = 0; x < kIconPixels; ++x) {
        double dx = x1 - x0, dy = y1 - y0;
        double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        if (std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= width / 2) plot(x, y, c);
      }
  }
  // An arc of a ring around (cx, cy), between two angles in degrees (0 = right, 90 = up).
  void arc(double cx, double cy, double radius, double from, double to, double width, Rgb c) {
    for (int y = 0; y < kIconPixels; ++y)
      for (int x = 0; x < kIconPixels; ++x) {
        double angle = std::atan2(cy - y, x - cx) * 180 / M_PI;
        if (angle >= from && angle <= to &&
            std::abs(std::hypot(x - cx, y - cy) - radius) <= width / 2)
          plot(x, y, c);
      }
  }
  // The bowl: the half of a tilted ellipse that lies away from its focus.
  void dish(double cx, double cy, double a, double b, double tiltDegrees, Rgb rim, Rgb face) {
    double t = tiltDegrees * M_PI / 180;
    for (int y = 0; y < kIconPixels; ++y)
      for (int x = 0; x < kIconPixels; ++x) {
        double u = (x - cx) * std::cos(t) - (cy - y) * std::sin(t);
        double v = (x - cx) * std::sin(t) + (cy - y) * std::cos(t);
        double e = (u * u) / (a * a) + (v * v) / (b * b);
        if (v > 0.5 || e > 1) continue;
        plot(x, y, e > 0.7 ? rim : face);
      }
  }

  std::string bmp() const {
    const int stride = (kIconPixels * 3 + 3) / 4 * 4;
    const uint32_t imageSize = static_cast<uint32_t>(stride * kIconPixels);
    std::string out;
    auto put = [&](uint32_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    out += "BM";
    put(54 + imageSize, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(kIconPixels, 4);
    put(kIconPixels, 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(imageSize, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int y = kIconPixels - 1; y >= 0; --y) {  // bottom row first
      for (int x = 0; x < kIconPixels; ++x) {
        const Rgb& c = pixels_[y * kIconPixels + x];
        out.push_back(static_cast<char>(c.b));
        out.push_back(static_cast<char>(c.g));
        out.push_back(static_cast<char>(c.r));
      }
      out.append(stride - kIconPixels * 3, '\0');
    }
    return out;
  }

 private:
  std::vector<Rgb> pixels_;
};

std::string drawIcon() {
  const Rgb steel{150, 156, 168}, face{214, 218, 226}, signal{255, 170, 20}, feed{230, 90, 30};
  IconCanvas canvas;
  canvas.line(29, 44, 29, 61, 4, steel);
  canvas.line(17, 62, 41, 62, 3, steel);
  canvas.dish(28, 38, 23, 12, 35, steel, face);
  canvas.line(28, 38, 45, 24, 2, steel);
  canvas.arc(45, 24, 2.5, -180, 180, 3, feed);
  for (double radius : {8.0, 13.0, 18.0}) canvas.arc(45, 24, radius, 15, 75, 2, signal);
  return canvas.bmp();
}

}  // namespace

const std::string& iconBitmap() {
  static const std::string icon = drawIcon();
  return icon;
}

}  // namespace corvane
