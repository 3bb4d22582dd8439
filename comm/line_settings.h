// SPDX-License-Identifier: MIT
#pragma once
// The line settings text of the serial component, "9600,N,8,1": baud, parity, data bits,
// stop bits.

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::comm {

enum class Parity { None, Even, Odd, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

struct LineSettings {
  int32_t baud = 9600;
  Parity parity = Parity::None;
  int dataBits = 8;
  StopBits stopBits = StopBits::One;

  bool operator==(const LineSettings&) const = default;
};

// Nothing when the text is malformed: four comma-separated fields, a positive baud rate,
// parity N, E, O, M or S (either case), 5 to 8 data bits, stop bits 1, 1.5 or 2.
std::optional<LineSettings> parseLineSettings(std::string_view text);

}  // namespace corvane::comm
