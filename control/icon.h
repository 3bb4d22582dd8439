// SPDX-License-Identifier: MIT
#pragma once
// The control's icon: a 70 x 70 pixel, 24-bit colour bitmap, as BMP file bytes.

#include <string>

namespace corvane {

const std::string& iconBitmap();

}  // namespace corvane
